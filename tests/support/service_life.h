// A biometric unit's life in one long-running service process, as a laptop
// lives it: every sleep and wake, or hot plug, re-enumerates the sensor, so
// the service detaches the unit and attaches it again over the same device.
// The chip holds one finger enrolled through the adapters at the start; each
// cycle identifies and verifies it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/biometric_unit.h"
#include "host/database_sequences.h"
#include "host/pipeline.h"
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

    // An identification's time from the finger's touch to the identity: on
    // the clock, and on the identifying thread's own CPU clock, which a busy
    // machine's other work does not lengthen.
    struct Timing {
        double wallSeconds = 0;
        double threadCpuSeconds = 0;
    };

    // Called around each identification of a cycle, while the unit is
    // attached: before it with its number (from 0), after it with its number
    // and its time.
    struct Watch {
        std::function<void(unsigned)> before;
        std::function<void(unsigned, const Timing&)> after;
    };

    // Attach (sensor, engine, storage) and activation on a new device handle,
    // the database opened, `identifications` identifications and a verify of
    // the enrolled finger, a sleep and a wake (suspend and resume told to each
    // adapter), the database closed, Detach.
    CycleResult Cycle(unsigned identifications, const Watch& watch = {});

    // A unit attached for an enrollment of another finger and its deletion.
    bool EnrollAndDelete();

  private:
    struct Attached;
    std::unique_ptr<Attached> Attach(const char** failed);
    bool IdentifyOnce(qorhost::BiometricUnit& unit, Timing* timing);
    bool VerifyOnce(qorhost::BiometricUnit& unit);
    static bool PowerPair(qorhost::BiometricUnit& unit);

    qorhost::AdapterTables m_tables;
    qorhost::DatabaseLocation m_database;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    bool m_ready = false;
    const char* m_setupFailure = "";
};

struct ServiceLife::Attached {
    std::unique_ptr<qorhost::Pipeline> pipeline;
    std::unique_ptr<qorhost::BiometricUnit> unit;
    ~Attached();
};

}  // namespace servicelife
