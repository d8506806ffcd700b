#include "program_paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

constexpr char kDefaultCommonAppData[] = "/tmp/ProgramData";

fs::path LogFolderUnder(const fs::path& programData) {
    return programData / "Velmora" / "WBDI";
}

bool CreateFolder(const fs::path& folder, const char* what, std::string* error) {
    std::error_code failure;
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
bool UsableFolder(const fs::path& folder, const char* what, std::string* error) {
    const struct {
        int mode;
        const char* lacking;
    } needs[] = {{R_OK | X_OK, "cannot be read"}, {W_OK, "cannot be written"}};
    for (const auto& need : needs) {
        if (access(folder.c_str(), need.mode) != 0) {
            if (error != nullptr) {
                *error = std::string(what) + " " + folder.string() + " " + need.lacking + " (" +
                         std::strerror(errno) + ")";
            }
            return false;
        }
    }
    return true;
}

}  // namespace

std::string AdapterLibraryFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return "../lib";
    }
    return (self.parent_path().parent_path() / "lib").string();
}

std::string DefaultStateFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome == '/') {
        return (fs::path(dataHome) / "wbiohost").string();
    }
    // Without a home of the user's own there is no private place: never fall
    // back on a folder every user can write, the state holds the device key.
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') {
        return std::string();
    }
    return (fs::path(home) / ".local" / "share" / "wbiohost").string();
}

SessionPaths PathsOf(const std::string& stateFolder) {
    const fs::path state(stateFolder);
    SessionPaths paths;
    paths.stateFolder = state.string();
    paths.deviceFile = (state / "device.state").string();
    paths.databaseFile = (state / "templates.db").string();
    paths.programData = (state / "programdata").string();
    paths.logFolder = LogFolderUnder(paths.programData).string();
    return paths;
}

bool PrepareSession(const SessionPaths& paths, std::string* error) {
    if (!CreateFolder(paths.stateFolder, "the state folder", error) ||
        !UsableFolder(paths.stateFolder, "the state folder", error) ||
        !CreateFolder(paths.logFolder, "the log folder", error) ||
        !UsableFolder(paths.logFolder, "the log folder", error)) {
        return false;
    }
    setenv("PROGRAMDATA", paths.programData.c_str(), 1);
    return true;
}

std::string PrepareLogFolder(std::string* error) {
    const char* root = std::getenv("PROGRAMDATA");
    const fs::path folder =
        LogFolderUnder(root != nullptr && *root != '\0' ? root : kDefaultCommonAppData);
    return CreateFolder(folder, "the log folder", error) ? folder.string() : std::string();
}

}  // namespace wbiohost
