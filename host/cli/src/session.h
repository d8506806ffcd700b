// One command's session: the state folder prepared and locked, the persistent
// simulated device opened from its state file, the three adapter libraries
// loaded and attached to a pipeline over it, and the template database opened
// (created only by `enroll` on first use, or by `db create`).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_options.h"
#include "debug_output.h"
#include "host/biometric_unit.h"
#include "host/database_sequences.h"
#include "host/loaded_adapters.h"
#include "host/pipeline.h"
#include "log_files.h"
#include "program_paths.h"
#include "reconciliation.h"
#include "reporter.h"
#include "sim/simulated_sensor.h"
#include "state_lock.h"

namespace wbiohost {

// Exit status of every command.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRefused = 1;  // no match, unknown identity, duplicate enrollment
inline constexpr int kExitError = 2;

int ExitStatusOf(HRESULT result);

// The state folder of the options, prepared; false with `error` on failure
// (no home folder to keep it in, a folder that cannot be read or written, a
// path that is not UTF-8).
bool PrepareState(const CommandOptions& options, SessionPaths* paths, std::string* error);

// The state folder prepared and locked for one command, which keeps `lock`
// for as long as it uses the device or the database.
struct ClaimedState {
    SessionPaths paths;
    std::unique_ptr<StateLock> lock;
};
bool ClaimState(const CommandOptions& options, Reporter& reporter, ClaimedState* state,
                std::string* error);

// The device kept in `paths.deviceFile`. A missing file is created first with
// the default chip, which `reporter` says; a damaged or foreign one is refused
// with its reason and left as it is.
std::unique_ptr<qorsim::SimulatedSensor> OpenDevice(const SessionPaths& paths, Reporter& reporter,
                                                    std::string* error);

enum class DatabaseUse {
    Open,               // the database must exist
    OpenOrCreateFirst,  // created when the state folder has none yet (enroll)
    Create,             // created, and refused when it exists (db create)
    None,               // not opened (control requests, erase)
};

class Session {
  public:
    // Null with `error` when any step fails.
    static std::unique_ptr<Session> Start(const CommandOptions& options, Reporter& reporter,
                                          DatabaseUse database, std::string* error);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    qorsim::SimulatedSensor& Sensor() { return *m_sensor; }
    qorhost::BiometricUnit& Unit() { return *m_unit; }
    const SessionPaths& Paths() const { return m_state.paths; }
    const qorhost::DatabaseLocation& Database() const { return m_database; }
    // What the database's open removed from the chip and the file.
    const std::vector<Removal>& Reconciled() const { return m_reconciled; }

    // Detaches the adapters and unloads them, so that their logs are complete,
    // then returns the log files written since the session started.
    std::vector<std::string> Finish();

  private:
    Session() = default;
    bool OpenDatabase(DatabaseUse use, Reporter& reporter, std::string* error);

    // Declared first, released last: after the device and the database.
    ClaimedState m_state;
    LogSnapshot m_logsBefore;
    std::unique_ptr<DebugOutput> m_debug;  // --debug: stops after the adapters are unloaded
    qorhost::DatabaseLocation m_database;
    bool m_databaseOpen = false;
    std::vector<Removal> m_reconciled;
    // Destroyed from the bottom up: the unit detaches, the pipeline closes the
    // device handle, then the device goes and the libraries are unloaded.
    qorhost::LoadedAdapters m_adapters;
    std::unique_ptr<qorsim::SimulatedSensor> m_sensor;
    std::unique_ptr<qorhost::Pipeline> m_pipeline;
    std::unique_ptr<qorhost::BiometricUnit> m_unit;
};

}  // namespace wbiohost
