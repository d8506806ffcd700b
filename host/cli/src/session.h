// One command's session: the state folder prepared, the persistent simulated
// device opened from its state file, the three adapter libraries loaded and
// attached to a pipeline over it, and the template database opened (or created
// when the session has none yet).
#pragma once

#include <memory>
#include <string>

#include "command_options.h"
#include "host/biometric_unit.h"
#include "host/database_sequences.h"
#include "host/loaded_adapters.h"
#include "host/pipeline.h"
#include "log_files.h"
#include "program_paths.h"
#include "reporter.h"
#include "sim/simulated_sensor.h"

namespace wbiohost {

// Exit status of every command.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRefused = 1;  // no match, unknown identity, duplicate enrollment
inline constexpr int kExitError = 2;

int ExitStatusOf(HRESULT result);

// The state folder of the options, prepared; false with `error` on failure.
bool PrepareState(const CommandOptions& options, SessionPaths* paths, std::string* error);

// The device kept in `paths.deviceFile`. A missing file is created first with
// the default chip, which `reporter` says; a damaged or foreign one is refused
// with its reason and left as it is.
std::unique_ptr<qorsim::SimulatedSensor> OpenDevice(const SessionPaths& paths, Reporter& reporter,
                                                    std::string* error);

enum class DatabaseUse { Open, None };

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
    const SessionPaths& Paths() const { return m_paths; }
    const qorhost::DatabaseLocation& Database() const { return m_database; }

    // Detaches the adapters and unloads them, so that their logs are complete,
    // then returns the log files written since the session started.
    std::vector<std::string> Finish();

  private:
    Session() = default;

    SessionPaths m_paths;
    LogSnapshot m_logsBefore;
    qorhost::DatabaseLocation m_database;
    bool m_databaseOpen = false;
    // Destroyed from the bottom up: the unit detaches, the pipeline closes the
    // device handle, then the device goes and the libraries are unloaded.
    qorhost::LoadedAdapters m_adapters;
    std::unique_ptr<qorsim::SimulatedSensor> m_sensor;
    std::unique_ptr<qorhost::Pipeline> m_pipeline;
    std::unique_ptr<qorhost::BiometricUnit> m_unit;
};

}  // namespace wbiohost
