// One service unit made afresh for each run of a sweep: a database folder of
// its own, a simulated chip (host UUIDs in its table, another host's template
// in its last slot) and a unit of the three loaded adapters over them, built,
// opened by a client's session and torn down as the biometric service does.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/loaded_adapters.h"
#include "service/service_unit.h"
#include "service_enrollment.h"
#include "sim/simulated_sensor.h"

namespace filesweep {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kEnrollSamples = 3;

// A temporary folder, removed with everything in it.
class TempFolder {
  public:
    explicit TempFolder(const char* prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    // Names of what the folder holds besides `expected`: a `.tmp` left by a save.
    std::vector<std::string> Others(const std::string& expected) const;

  private:
    std::filesystem::path m_path;
};

// The file's bytes, or nothing when there is no file.
std::optional<Bytes> FileBytes(const std::filesystem::path& file);

// A 28-byte account SID S-1-5-21-1-2-3-<rid>.
WINBIO_IDENTITY Sid(uint8_t rid);
// The users of the sweeps' flows.
inline const WINBIO_IDENTITY kAlice = Sid(0xA1);
inline const WINBIO_IDENTITY kBob = Sid(0xB2);
inline const WINBIO_IDENTITY kCarol = Sid(0xC3);
// A template of `who` enrolled by this host, as the chip holds it.
qorsim::TemplateSlot ChipTemplate(const qorsim::SimulatedSensor& sim, const WINBIO_IDENTITY& who,
                                  WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t finger);

class Bench {
  public:
    // The adapters stay loaded for the whole sweep; `sim` is the chip, or a new
    // one with the bench's configuration. No unit is built yet.
    explicit Bench(const qorhost::LoadedAdapters& adapters,
                   std::unique_ptr<qorsim::SimulatedSensor> sim = nullptr);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // The chip every bench starts from, unless given one.
    static qorsim::SimConfig ChipConfig();

    // The unit there was torn down and a new one built over the same chip and
    // database (its file opened, or made when there is none) and opened by a
    // client's session, as at a service start. Create's answer, or
    // OpenSession's; `failedAt` names the slot that gave a failure.
    HRESULT Start(std::string* failedAt = nullptr);
    // Start, as the service does at a restart or a sleep and wake. False (with
    // a test failure) when the unit is not up.
    bool Reattach();
    // The unit torn down (PipelineCleanup, Detach), as at service stop.
    void Stop() { m_unit.reset(); }

    // A whole enrollment through the client's operations, `finger` touched
    // for each capture.
    testsupport::EnrollResult Enroll(const WINBIO_IDENTITY& who, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                     uint32_t finger);

    qorsim::SimulatedSensor& Sim() { return *m_sim; }
    qorservice::ServiceUnit& Unit() { return *m_unit; }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    std::filesystem::path File() const { return m_folder.Path() / kFileName; }
    std::vector<std::string> StrayFiles() const { return m_folder.Others(kFileName); }

  private:
    static constexpr const char* kFileName = "unit.db";

    const qorhost::LoadedAdapters& m_adapters;
    TempFolder m_folder;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    qorservice::UnitConfiguration m_configuration;
    std::unique_ptr<qorservice::ServiceUnit> m_unit;  // before the chip it is over goes
};

}  // namespace filesweep
