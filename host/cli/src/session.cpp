#include "session.h"

#include <filesystem>

#include "identity_parse.h"
#include "result_names.h"
#include "sim/device_state.h"

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

// The database id of a session unless --database-id names another.
constexpr GUID kDefaultDatabaseId = {
    0x51a7e5d0, 0x0001, 0x4e2f, {0x9a, 0x11, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f, 0x70}};
constexpr GUID kDataFormat = {
    0x6b1d4a52, 0x93c7, 0x4e0f, {0xa4, 0x28, 0x5d, 0x17, 0xe2, 0x90, 0x3c, 0x61}};

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

int ExitStatusOf(HRESULT result) {
    if (SUCCEEDED(result)) {
        return kExitSuccess;
    }
    if (result == WINBIO_E_NO_MATCH || result == WINBIO_E_UNKNOWN_ID ||
        result == WINBIO_E_DUPLICATE_ENROLLMENT) {
        return kExitRefused;
    }
    return kExitError;
}

bool PrepareState(const CommandOptions& options, SessionPaths* paths, std::string* error) {
    *paths = PathsOf(options.stateFolder.empty() ? DefaultStateFolder() : options.stateFolder);
    if (!options.databasePath.empty()) {
        paths->databaseFile = fs::absolute(options.databasePath).string();
    }
    return PrepareSession(*paths, error);
}

std::unique_ptr<qorsim::SimulatedSensor> OpenDevice(const SessionPaths& paths, Reporter& reporter,
                                                    std::string* error) {
    std::error_code ignored;
    if (!fs::exists(paths.deviceFile, ignored)) {
        const qorsim::SimConfig defaults;
        if (!qorsim::CreateDeviceState(paths.deviceFile, defaults, error)) {
            return nullptr;
        }
        reporter.Note("No simulated device in " + paths.stateFolder +
                      ": created one with the defaults (" + std::to_string(defaults.slotCount) +
                      " slots, " + std::to_string(defaults.enrollCount) +
                      " captures per enrollment) in " + paths.deviceFile +
                      "; 'wbiohost device create' makes one of your choice.");
    }
    std::string reason;
    std::unique_ptr<qorsim::SimulatedSensor> sensor =
        qorsim::OpenPersistentSensor(paths.deviceFile, &reason);
    if (!sensor && error != nullptr) {
        *error = "cannot open the simulated device " + paths.deviceFile + ": " + reason;
    }
    return sensor;
}

std::unique_ptr<Session> Session::Start(const CommandOptions& options, Reporter& reporter,
                                        DatabaseUse database, std::string* error) {
    std::unique_ptr<Session> session(new Session);
    if (!PrepareState(options, &session->m_paths, error)) {
        return nullptr;
    }
    session->m_logsBefore = TakeLogSnapshot(session->m_paths.logFolder);
    session->m_sensor = OpenDevice(session->m_paths, reporter, error);
    if (!session->m_sensor) {
        return nullptr;
    }
    const std::string libraries =
        options.libraryFolder.empty() ? AdapterLibraryFolder() : options.libraryFolder;
    if (const qorhost::LoadError failure =
            qorhost::LoadAdapters(qorhost::DefaultAdapterPaths(libraries), &session->m_adapters);
        failure) {
        *error = failure.message;
        return nullptr;
    }
    session->m_pipeline = std::make_unique<qorhost::Pipeline>(
        qorhost::UniqueHandle(session->m_sensor->Open()), session->m_adapters.Tables());
    session->m_unit = std::make_unique<qorhost::BiometricUnit>(*session->m_pipeline);
    const char* failedSlot = "";
    if (const HRESULT hr = session->m_unit->Open(&failedSlot); FAILED(hr)) {
        *error =
            std::string(failedSlot) + " failed: " + DescribeResult(hr) + " - " + ResultMeaning(hr);
        return nullptr;
    }

    qorhost::DatabaseLocation& location = session->m_database;
    location.path = Wide(session->m_paths.databaseFile);
    location.id = kDefaultDatabaseId;
    location.format = kDataFormat;
    if (!options.databaseId.empty() && !ParseGuid(options.databaseId, &location.id)) {
        *error = "--database-id '" + options.databaseId + "' is not a GUID";
        return nullptr;
    }
    if (database == DatabaseUse::None) {
        return session;
    }
    std::error_code ignored;
    if (!fs::exists(session->m_paths.databaseFile, ignored)) {
        const HRESULT created = qorhost::CreateDatabase(*session->m_unit, location);
        if (FAILED(created)) {
            *error = "CreateDatabase of " + session->m_paths.databaseFile +
                     " failed: " + DescribeResult(created) + " - " + ResultMeaning(created);
            return nullptr;
        }
        reporter.Note("Created the template database " + session->m_paths.databaseFile);
    }
    const HRESULT opened = qorhost::OpenDatabase(*session->m_unit, location);
    if (FAILED(opened)) {
        *error = "OpenDatabase of " + session->m_paths.databaseFile +
                 " failed: " + DescribeResult(opened) + " - " + ResultMeaning(opened);
        return nullptr;
    }
    session->m_databaseOpen = true;
    return session;
}

Session::~Session() {
    Finish();
}

std::vector<std::string> Session::Finish() {
    if (m_databaseOpen && m_unit) {
        qorhost::CloseDatabase(*m_unit);
        m_databaseOpen = false;
    }
    m_unit.reset();
    m_pipeline.reset();
    m_sensor.reset();
    m_adapters = {};
    return LogFilesWritten(m_paths.logFolder, m_logsBefore);
}

}  // namespace wbiohost
