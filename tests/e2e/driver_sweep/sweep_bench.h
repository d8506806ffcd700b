// A fresh unit for each run of the sweep: a simulated chip and a database file
// in the same starting state (one finger of this host enrolled with its record,
// and, on a chip whose table carries host UUIDs, a template another host
// enrolled), and a service unit of the three loaded libraries over them,
// created and opened by a client's session as the service does after a start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "expected_outcomes.h"
#include "host/loaded_adapters.h"
#include "service/service_unit.h"
#include "sim/simulated_sensor.h"

namespace driversweep {

// The finger this host enrolled in the starting state.
inline constexpr uint32_t kEnrolledFinger = 11;
inline constexpr WINBIO_BIOMETRIC_SUBTYPE kEnrolledSubFactor = 2;
// A finger no one has enrolled yet.
inline constexpr uint32_t kNewFinger = 22;
inline constexpr WINBIO_BIOMETRIC_SUBTYPE kNewSubFactor = 7;

// A 28-byte account SID S-1-5-21-1-2-3-<rid>.
WINBIO_IDENTITY AccountSid(uint8_t rid);
// A secure identity, 32 bytes derived from `seed`.
WINBIO_IDENTITY SecureIdentity(uint8_t seed);
// The identity of the starting state's finger.
WINBIO_IDENTITY EnrolledIdentity();

class SweepBench {
  public:
    // `hostUuids`: the chip's table carries the enrolling host (52-byte entries).
    explicit SweepBench(bool hostUuids);
    ~SweepBench();
    SweepBench(const SweepBench&) = delete;
    SweepBench& operator=(const SweepBench&) = delete;

    // Loads the libraries and enrolls the starting state once.
    ::testing::AssertionResult Prepare();
    // The starting state again on a new chip, with nothing attached.
    ::testing::AssertionResult Reset();
    // A new unit created (Attach, PipelineInit with the database opened,
    // SetMode) and a client's session opened on it (Activate), as at a
    // service start; where it stopped and with what.
    Outcome Start();
    // After a run: a restart's unit creation, whose open reconciles, then
    // whether the file and the chip agree.
    ::testing::AssertionResult ConsistentAfterRestart();
    // Whether the starting finger of this host is still on the chip.
    ::testing::AssertionResult StartingFingerKept() const;
    // The client's next operation on the unit as a run left it, in the same
    // session: the starting finger identified (or, when the run deleted it,
    // answered as unknown). A failed request must leave nothing behind that
    // refuses or hangs it.
    Outcome NextOperation(bool startingFingerEnrolled);
    // Tears the unit down, as the service does when it stops.
    void Stop() { Detach(); }

    qorsim::SimulatedSensor& Sim() { return *m_sim; }
    qorservice::ServiceUnit& Unit() { return *m_unit; }
    qorhost::AdapterTables Tables() const { return m_adapters.Tables(); }

  private:
    void Detach();

    qorhost::LoadedAdapters m_adapters;
    std::filesystem::path m_folder;
    qorservice::UnitConfiguration m_configuration;
    qorsim::SimConfig m_config;
    std::vector<qorsim::TemplateSlot> m_startChip;
    std::vector<char> m_startFile;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    std::unique_ptr<qorservice::ServiceUnit> m_unit;
};

}  // namespace driversweep
