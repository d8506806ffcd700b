// One command's session: the state folder prepared and locked, the persistent
// simulated device opened from its state file, the three adapter libraries
// loaded, and a unit built over them by the service model (its template
// database opened, created only by `enroll` on first use or by `db create`)
// with one client session open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_options.h"
#include "debug_output.h"
#include "host/loaded_adapters.h"
#include "log_files.h"
#include "program_paths.h"
#include "reconciliation.h"
#include "reporter.h"
#include "service/service_unit.h"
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
    None,               // opened when there is one (control requests)
    Erase,              // must exist; opened when it can be (erase)
    Recover,            // must exist and be damaged; moved aside, a new one made (db recover)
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
    qorservice::ServiceUnit& Service() { return *m_service; }
    const SessionPaths& Paths() const { return m_state.paths; }
    // The chip's templates this host enrolled (every one, on a chip whose
    // entries name no host), as the chip holds them now.
    size_t HostTemplatesOnChip() const;
    // Where db recover kept the damaged database; empty otherwise.
    const std::string& DamagedAside() const { return m_damagedAside; }
    // What the database's open removed from the chip and the file.
    const std::vector<Removal>& Reconciled() const { return m_reconciled; }

    // Closes the client session, tears the unit down and unloads the adapters,
    // so that their logs are complete, then returns the log files written
    // since the session started.
    std::vector<std::string> Finish();

  private:
    std::string m_damagedAside;
    Session() = default;
    bool BuildUnit(const CommandOptions& options, DatabaseUse use, Reporter& reporter,
                   std::string* error);

    // Declared first, released last: after the device and the database.
    ClaimedState m_state;
    LogSnapshot m_logsBefore;
    std::unique_ptr<DebugOutput> m_debug;  // --debug: stops after the adapters are unloaded
    std::vector<Removal> m_reconciled;
    // Destroyed from the bottom up: the unit is torn down and closes the
    // device handle, then the device goes and the libraries are unloaded.
    qorhost::LoadedAdapters m_adapters;
    std::unique_ptr<qorsim::SimulatedSensor> m_sensor;
    std::unique_ptr<qorservice::ServiceUnit> m_service;
};

}  // namespace wbiohost
