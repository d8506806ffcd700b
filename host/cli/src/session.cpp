#include "session.h"

#include <filesystem>

#include "database_check.h"
#include "damaged_aside.h"
#include "database_owner.h"
#include "identity_parse.h"
#include "path_length.h"
#include "result_names.h"
#include "sim/device_state.h"
#include "system_folders.h"
#include "utf16_text.h"

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

// The database id of a session unless --database-id names another.
constexpr GUID kDefaultDatabaseId = {
    0x51a7e5d0, 0x0001, 0x4e2f, {0x9a, 0x11, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f, 0x70}};
// Used both to create and to open a database. Unlike the id above, no option changes it.
constexpr GUID kDataFormat = {
    0x6b1d4a52, 0x93c7, 0x4e0f, {0xa4, 0x28, 0x5d, 0x17, 0xe2, 0x90, 0x3c, 0x61}};

// A path the adapters and the simulator can name: UTF-8, which becomes UTF-16.
bool Utf8Path(const std::string& path, const char* what, std::string* error) {
    // The converted text is dropped, since only whether the conversion succeeds matters here; `at`
    // serves the message.
    size_t at = 0;
    if (winplat::Utf8ToUtf16(path, &at)) {
        return true;
    }
    *error = std::string(what) + " '" + path + "' is not valid UTF-8 (byte " + std::to_string(at) +
             " is not a character's); name it in UTF-8";
    return false;
}

// An existing file the session will read and rewrite must allow both: one that
// does not would otherwise come back from the adapters as a damaged file.
bool UsableIfPresent(const std::string& path, const char* what, std::string* error) {
    std::error_code ignored;
    if (!fs::exists(path, ignored)) {
        return true;
    }
    // Reading comes first: a file that cannot be read is not blamed on writing.
    if (const std::string reason = WhyNotReadable(path); !reason.empty()) {
        *error = std::string(what) + " " + path + " cannot be read (" + reason + ")";
        return false;
    }
    if (const std::string reason = WhyNotWritable(path); !reason.empty()) {
        *error = std::string(what) + " " + path + " cannot be written (" + reason + ")";
        return false;
    }
    return true;
}

// Why the command may not go on with its database, or nothing. Only enroll on
// first use and db create make a database: creating one deletes this host's
// templates on the chip, which a mistyped path must never do.
std::string DatabaseRefusal(const CommandOptions& options, const SessionPaths& paths,
                            DatabaseUse use) {
    if (use == DatabaseUse::None) {
        return std::string();
    }
    std::error_code ignored;
    const bool exists = fs::exists(paths.databaseFile, ignored);
    if (use == DatabaseUse::Create) {
        return exists ? "the template database " + paths.databaseFile +
                            " already exists; 'wbiohost erase' empties it"
                      : std::string();
    }
    // Erasing a database that is not there would still delete this host's
    // templates on the chip, and the real database's records at its next open.
    const bool firstUse = options.databasePath.empty() && use == DatabaseUse::OpenOrCreateFirst;
    if (!exists && !firstUse) {
        return "no template database " + paths.databaseFile +
               (options.databasePath.empty()
                    ? std::string("; 'wbiohost enroll' creates it on first use, 'wbiohost db "
                                  "create' makes an empty one")
                    : std::string("; check the path, or make it with 'wbiohost --database " +
                                  options.databasePath + " db create'"));
    }
    std::string error;
    UsableIfPresent(paths.databaseFile, "the template database", &error);
    return error;
}

// Why an existing database may not be opened, or nothing. Erase is the way
// out of a damaged one, so it is not refused here.
std::string DamageBeforeOpen(const SessionPaths& paths, DatabaseUse use,
                             const qorsim::SimulatedSensor& sensor) {
    std::error_code ignored;
    if (use == DatabaseUse::Create || use == DatabaseUse::Erase ||
        !fs::exists(paths.databaseFile, ignored)) {
        return std::string();
    }
    const std::string damage = DatabaseDamage(paths.databaseFile, sensor.Config().slotCount);
    if (use == DatabaseUse::Recover) {
        return damage.empty() ? "the template database " + paths.databaseFile +
                                    " is not damaged: nothing to recover ('wbiohost erase' "
                                    "empties it). Nothing was changed"
                              : std::string();
    }
    if (damage.empty()) {
        return damage;
    }
    return "the template database " + paths.databaseFile + " cannot be this device's: " + damage +
           ". Nothing was changed, on the file or the chip; 'wbiohost db recover' keeps it "
           "aside and makes a new one, and 'wbiohost erase' empties it (both delete this "
           "host's templates on the chip)";
}

std::string Failure(const std::string& step, const std::string& path, HRESULT result) {
    return step + " of " + path + " failed: " + DescribeResult(result) + " - " +
           ResultMeaning(result);
}

}  // namespace

int ExitStatusOf(HRESULT result) {
    if (SUCCEEDED(result)) {
        return kExitSuccess;
    }
    if (result == WINBIO_E_NO_MATCH || result == WINBIO_E_UNKNOWN_ID ||
        result == WINBIO_E_DUPLICATE_ENROLLMENT || result == WINBIO_E_DATABASE_NO_SUCH_RECORD) {
        return kExitRefused;
    }
    return kExitError;
}

bool PrepareState(const CommandOptions& options, SessionPaths* paths, std::string* error) {
    const std::string folder =
        options.stateFolder.empty() ? DefaultStateFolder() : options.stateFolder;
    if (folder.empty()) {
        *error =
            "no folder to keep the state in: $HOME is not set (nor $XDG_DATA_HOME); choose one "
            "with --state-dir DIR, or set HOME or XDG_DATA_HOME";
        return false;
    }
    if (!Utf8Path(folder, "the state folder", error)) {
        return false;
    }
    *paths = PathsOf(fs::absolute(folder).string());
    if (!options.databasePath.empty()) {
        if (!Utf8Path(options.databasePath, "the database path", error)) {
            return false;
        }
        paths->databaseFile = fs::absolute(options.databasePath).string();
    }
    if (const std::string tooLong = PathTooLong(*paths); !tooLong.empty()) {
        *error = tooLong;
        return false;
    }
    return PrepareSession(*paths, error);
}

bool ClaimState(const CommandOptions& options, Reporter& reporter, ClaimedState* state,
                std::string* error) {
    if (!PrepareState(options, &state->paths, error)) {
        return false;
    }
    state->lock = StateLock::Acquire(
        state->paths.stateFolder, options.waitSeconds,
        [&reporter](const std::string& text) { reporter.Aside(text); }, error);
    return state->lock != nullptr;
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
                      " slots, enroll count " + std::to_string(defaults.enrollCount) + ", " +
                      std::to_string(defaults.enrollCount - 1) + " samples per enrollment) in " +
                      paths.deviceFile + "; 'wbiohost device create' makes one of your choice.");
    } else if (!UsableIfPresent(paths.deviceFile, "the device state file", error)) {
        return nullptr;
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
    if (!ClaimState(options, reporter, &session->m_state, error)) {
        return nullptr;
    }
    const SessionPaths& paths = session->m_state.paths;
    // A database the command may not use (or create) is refused before a
    // device is created for it; a damaged device is named first.
    std::error_code ignored;
    const std::string refusal = DatabaseRefusal(options, paths, database);
    if (!refusal.empty() && !fs::exists(paths.deviceFile, ignored)) {
        *error = refusal;
        return nullptr;
    }
    if (options.debug) {
        // Lines written into another command's file are not this one's to show.
        if (!WaitForFreshLogNames(paths.logFolder)) {
            reporter.Note("The adapters' log files of this second exist already in " +
                          paths.logFolder + ": their lines go nowhere, --debug has none to show");
        }
        session->m_debug = std::make_unique<DebugOutput>(paths.logFolder);
    }
    session->m_logsBefore = TakeLogSnapshot(paths.logFolder);
    session->m_sensor = OpenDevice(paths, reporter, error);
    if (!session->m_sensor) {
        return nullptr;
    }
    if (!refusal.empty()) {
        *error = refusal;
        return nullptr;
    }
    if (const std::string damage = DamageBeforeOpen(paths, database, *session->m_sensor);
        !damage.empty()) {
        *error = damage;
        return nullptr;
    }
    const std::string deviceId = DeviceIdOf(*session->m_sensor);
    // An owner file beside no database is a leftover that a new database replaces.
    bool databaseExisted = fs::exists(paths.databaseFile, ignored);
    if (databaseExisted) {
        if (const std::string refusal = OwnerRefusal(paths.databaseFile, deviceId);
            !refusal.empty()) {
            *error = refusal;
            return nullptr;
        }
    }
    if (database == DatabaseUse::Recover) {
        session->m_damagedAside = MoveDamagedAside(paths.databaseFile, error);
        if (session->m_damagedAside.empty()) {
            return nullptr;
        }
        databaseExisted = false;
    }
    const std::string libraries =
        options.libraryFolder.empty() ? AdapterLibraryFolder() : options.libraryFolder;
    if (const qorhost::LoadError failure =
            qorhost::LoadAdapters(qorhost::DefaultAdapterPaths(libraries), &session->m_adapters);
        failure) {
        *error = failure.message;
        return nullptr;
    }
    if (!session->BuildUnit(options, database, reporter, error)) {
        return nullptr;
    }
    // The database this device made or used first is this device's from now on.
    const OwnerFile owner = databaseExisted ? OwnerFile::KeepExisting : OwnerFile::Replace;
    if (fs::is_regular_file(paths.databaseFile, ignored) &&
        !RecordOwner(paths.databaseFile, deviceId, owner, error)) {
        return nullptr;
    }
    return session;
}

size_t Session::HostTemplatesOnChip() const {
    const qorsim::SimConfig& config = m_sensor->Config();
    size_t count = 0;
    for (const qorsim::TemplateSlot& slot : m_sensor->Templates()) {
        count += slot.inUse && (!config.hostUuidFlag || slot.hostUuid == config.hostUuid) ? 1 : 0;
    }
    return count;
}

bool Session::BuildUnit(const CommandOptions& options, DatabaseUse use, Reporter& reporter,
                        std::string* error) {
    const std::string& file = m_state.paths.databaseFile;
    // Checked to be UTF-8 when the state was prepared.
    qorservice::UnitConfiguration configuration =
        qorservice::PackageConfiguration(winplat::Utf8ToUtf16(file).value_or(std::wstring()));
    configuration.databaseId = kDefaultDatabaseId;
    configuration.databaseFormat = kDataFormat;
    if (!options.databaseId.empty() && !ParseGuid(options.databaseId, &configuration.databaseId)) {
        *error = "--database-id '" + options.databaseId + "' is not a GUID";
        return false;
    }
    // Only enroll on first use and db create may make the database (the
    // refusals above hold the others back); the control requests go on
    // without one.
    configuration.autoCreate = use == DatabaseUse::OpenOrCreateFirst ||
                               use == DatabaseUse::Create || use == DatabaseUse::Recover;
    configuration.databaseRequired = use != DatabaseUse::None && use != DatabaseUse::Erase;
    std::error_code ignored;
    const bool existed = fs::exists(file, ignored);
    const SidesSnapshot before = TakeSnapshot(*m_sensor, file);

    m_service = std::make_unique<qorservice::ServiceUnit>(
        m_adapters.Tables(), qorhost::UniqueHandle(m_sensor->Open()), configuration);
    const char* failedSlot = "";
    if (const HRESULT hr = m_service->Create(&failedSlot); FAILED(hr)) {
        const std::string slot = failedSlot;
        if (slot == "StorageAdapterOpenDatabase" || slot == "StorageAdapterCreateDatabase") {
            *error = Failure(slot.substr(std::string("StorageAdapter").size()), file, hr);
        } else {
            *error = slot + " failed: " + DescribeResult(hr) + " - " + ResultMeaning(hr);
        }
        return false;
    }
    if (!existed && fs::exists(file, ignored)) {
        reporter.Note("Created the template database " + file);
    }
    if (const HRESULT hr = m_service->OpenSession(); FAILED(hr)) {
        *error =
            "the unit's first session failed: " + DescribeResult(hr) + " - " + ResultMeaning(hr);
        return false;
    }
    m_reconciled = RemovedBetween(before, TakeSnapshot(*m_sensor, file));
    return true;
}

// After an explicit Finish nothing is left open, so this second run only lists the log files again
// and drops the list.
Session::~Session() {
    Finish();
}

std::vector<std::string> Session::Finish() {
    if (m_service && m_service->Sessions() != 0) {
        m_service->CloseSession();
    }
    m_service.reset();
    m_sensor.reset();
    m_adapters = {};
    m_debug.reset();
    return LogFilesWritten(m_state.paths.logFolder, m_logsBefore);
}

}  // namespace wbiohost
