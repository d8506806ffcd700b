#include "program_paths.h"

#include <cstdlib>
#include <filesystem>

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

constexpr char kDefaultCommonAppData[] = "/tmp/ProgramData";

}  // namespace

std::string AdapterLibraryFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return "../lib";
    }
    return (self.parent_path().parent_path() / "lib").string();
}

std::string PrepareLogFolder(std::string* error) {
    const char* root = std::getenv("PROGRAMDATA");
    const fs::path folder =
        fs::path(root != nullptr && *root != '\0' ? root : kDefaultCommonAppData) / "Velmora" /
        "WBDI";
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) {
        if (error != nullptr) {
            *error = "cannot create the log folder " + folder.string() + ": " + failure.message();
        }
        return {};
    }
    return folder.string();
}

}  // namespace wbiohost
