#include "program_paths.h"

#include <filesystem>

#include "system_folders.h"

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

fs::path LogFolderUnder(const fs::path& programData) {
    return programData / "Velmora" / "WBDI";
}

bool CreateFolder(const fs::path& folder, const char* what, std::string* error) {
    std::error_code failure;
    // A file where the folder should be is named as one: the system's own
    // "Not a directory" would leave the reader guessing which part is wrong.
    if (fs::exists(folder, failure) && !fs::is_directory(folder, failure)) {
        if (error != nullptr) {
            *error = std::string(what) + " " + folder.string() + " is a file, not a folder";
        }
        return false;
    }
    fs::create_directories(folder, failure);
    if (failure) {
        if (error != nullptr) {
            *error = std::string("cannot create ") + what + " " + folder.string() + ": " +
                     failure.message();
        }
        return false;
    }
    return true;
}

// A folder a command can list, enter and write, or `error` naming what it lacks.
bool UsableFolder(const fs::path& folder, const char* what, std::string* error,
                  const char* whyWritten = "") {
    const std::string lacking = FolderLacks(folder.string());
    if (lacking.empty()) {
        return true;
    }
    if (error != nullptr) {
        *error = std::string(what) + " " + folder.string() + " " + lacking +
                 (lacking.rfind("cannot be written", 0) == 0 ? whyWritten : "");
    }
    return false;
}

// Read commands are refused on a read-only state folder as well: each of them
// writes there. Said, so that nobody takes it for a fault of the command.
constexpr char kWhyTheStateFolderIsWritten[] =
    ": every command writes there, list and chip list too: it takes the folder's lock "
    "file, the adapters write their logs, and opening the database may rewrite it to "
    "match the chip";

}  // namespace

std::string AdapterLibraryFolder() {
    const std::string self = ExecutableFolder();
#ifdef _WIN32
    // A Windows build puts the DLLs beside the programs.
    return self.empty() ? "." : self;
#else
    return self.empty() ? "../lib" : (fs::path(self).parent_path() / "lib").string();
#endif
}

std::string DefaultStateFolder() {
    // Without a home of the user's own there is no private place: never fall
    // back on a folder every user can write, the state holds the device key.
    const std::string base = UserDataFolder();
    return base.empty() ? std::string() : (fs::path(base) / "wbiohost").string();
}

SessionPaths PathsOf(const std::string& stateFolder) {
    const fs::path state(stateFolder);
    SessionPaths paths;
    paths.stateFolder = state.string();
    paths.deviceFile = (state / "device.state").string();
    paths.databaseFile = (state / "templates.db").string();
    // Windows keeps the adapters' logs in the system's common app data folder,
    // which no environment variable moves.
#ifdef _WIN32
    paths.programData = CommonAppData();
#else
    paths.programData = (state / "programdata").string();
#endif
    paths.logFolder = LogFolderUnder(paths.programData).string();
    return paths;
}

bool PrepareSession(const SessionPaths& paths, std::string* error) {
    if (!CreateFolder(paths.stateFolder, "the state folder", error) ||
        !UsableFolder(paths.stateFolder, "the state folder", error, kWhyTheStateFolderIsWritten) ||
        !CreateFolder(paths.logFolder, "the log folder", error) ||
        !UsableFolder(paths.logFolder, "the log folder", error)) {
        return false;
    }
    MoveCommonAppData(paths.programData);
    return true;
}

std::string PrepareLogFolder(std::string* error) {
    const fs::path folder = LogFolderUnder(CommonAppData());
    return CreateFolder(folder, "the log folder", error) ? folder.string() : std::string();
}

}  // namespace wbiohost
