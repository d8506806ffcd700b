#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "system_folders.h"

namespace wbiohost {

namespace fs = std::filesystem;

std::string MakeTemporaryFolder(const std::string& prefix) {
    std::string name = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so `name` holds the real path afterwards.
    return mkdtemp(name.data()) != nullptr ? name : std::string();
}

std::string ExecutableFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

std::string CommonAppData() {
    const char* root = std::getenv("PROGRAMDATA");
    return root != nullptr && *root != '\0' ? root : "/tmp/ProgramData";
}

bool MoveCommonAppData(const std::string& folder) {
    // Changes the environment of the whole process, which child processes inherit.
    return setenv("PROGRAMDATA", folder.c_str(), 1) == 0;
}

std::string UserDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over as if unset, and $HOME is tried instead.
    if (dataHome != nullptr && *dataHome == '/') {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') {
        return std::string();
    }
    return (fs::path(home) / ".local" / "share").string();
}

std::string FolderLacks(const std::string& folder) {
    // Reading comes first, so a folder lacking both is reported as unreadable. X_OK on a folder is
    // the right to enter it.
    const struct {
        int mode;
        const char* lacking;
    } needs[] = {{R_OK | X_OK, "cannot be read"}, {W_OK, "cannot be written"}};
    for (const auto& need : needs) {
        if (access(folder.c_str(), need.mode) != 0) {
            return std::string(need.lacking) + " (" + std::strerror(errno) + ")";
        }
    }
    return std::string();
}

std::string WhyNotReadable(const std::string& path) {
    return access(path.c_str(), R_OK) == 0 ? std::string() : std::strerror(errno);
}

std::string WhyNotWritable(const std::string& path) {
    return access(path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
}

void KeepNewFilesPrivate() {
    umask(077);
}

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool StdinIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

}  // namespace wbiohost
