// A biometric unit's life in one long-running service process, as a laptop
// lives it: every sleep and wake, or hot plug, re-enumerates the sensor, so
// the service detaches the unit and attaches it again over the same device.
// The chip holds one finger enrolled through the adapters at the start; each
// cycle identifies and verifies it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "service/service_unit.h"
#include "sim/simulated_sensor.h"

namespace servicelife {

class ServiceLife {
  public:
    // A simulated sensor, and a new template database at `databasePath` with
    // one finger enrolled. `tables` must stay loaded while cycles run; Reload
    // gives the tables of libraries loaded anew, between cycles.
    ServiceLife(const qorhost::AdapterTables& tables, const std::string& databasePath);
    ~ServiceLife();
    ServiceLife(const ServiceLife&) = delete;
    ServiceLife& operator=(const ServiceLife&) = delete;

    // True when the setup enrolled its finger; else the step that failed.
    bool Ready() const { return m_ready; }
    const char* SetupFailure() const { return m_setupFailure; }
    void Reload(const qorhost::AdapterTables& tables) { m_tables = tables; }

    // What one cycle saw.
    struct CycleResult {
        bool ok = false;
        const char* failed = "";  // the step that went wrong
    };

    // What one identification took, from the finger's touch to the identity.
    // Its work: the adapters' slot calls and the requests that reached the
    // driver, which tests compare. Its time, which only benchmarks report: on
    // the clock, and on the CPU clock of the unit's control thread, which
    // runs it (from the end of the slot call before it to the end of
    // IdentifyFeatureSet) and which a busy machine's other work does not
    // lengthen.
    struct Measures {
        unsigned slotCalls = 0;
        size_t driverRequests = 0;
        double wallSeconds = 0;
        double threadCpuSeconds = 0;
    };

    // Called around each identification of a cycle, while the unit is
    // attached: before it with its number (from 0), after it with its number
    // and what it took.
    struct Watch {
        std::function<void(unsigned)> before;
        std::function<void(unsigned, const Measures&)> after;
    };

    // A service unit created on a new device handle (Attach of sensor, engine
    // and storage, the database opened, SetMode) and a client's session,
    // `identifications` identifications and a verify of the enrolled finger, a
    // sleep and a wake (suspend and resume told to each adapter), the session
    // closed and the unit torn down (PipelineCleanup closes the database).
    CycleResult Cycle(unsigned identifications, const Watch& watch = {});

    // A unit created for an enrollment of another finger and its deletion.
    bool EnrollAndDelete();

  private:
    // A created unit with its session open, or null (and `failed` says where).
    std::unique_ptr<qorservice::ServiceUnit> Start(const char** failed);
    bool IdentifyOnce(qorservice::ServiceUnit& unit, Measures* measures);
    bool VerifyOnce(qorservice::ServiceUnit& unit);
    static bool PowerPair(qorservice::ServiceUnit& unit);

    qorhost::AdapterTables m_tables;
    qorservice::UnitConfiguration m_configuration;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    // The control thread's CPU clock at the end of its last slot call; read
    // after the operation that set it has returned.
    double m_controlCpuSeconds = 0;
    // Slot calls of the units on any thread.
    std::atomic<unsigned> m_slotCalls{0};
    bool m_ready = false;
    const char* m_setupFailure = "";
};

}  // namespace servicelife
