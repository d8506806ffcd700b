// The end-to-end tests log into a folder of their own: $PROGRAMDATA points at a
// fresh temporary folder, whose log folder is created as an installer would.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_paths.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string root = (std::filesystem::temp_directory_path() / "qor-e2e-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) {
        return 2;
    }
    setenv("PROGRAMDATA", root.c_str(), 1);
    std::string error;
    if (wbiohost::PrepareLogFolder(&error).empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const int result = RUN_ALL_TESTS();
    if (std::getenv("QOR_KEEP_TEST_LOGS") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    } else {
        std::printf("logs kept in %s\n", root.c_str());
    }
    return result;
}
