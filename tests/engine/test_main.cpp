// The engine tests write their log files into a folder of their own: the
// common application data folder is $PROGRAMDATA, and the log folder under it
// is created here, as an installer would.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string root = (std::filesystem::temp_directory_path() / "qor-engine-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) {
        return 2;
    }
    setenv("PROGRAMDATA", root.c_str(), 1);
    std::filesystem::create_directories(std::filesystem::path(root) / "Velmora" / "WBDI");
    const int result = RUN_ALL_TESTS();
    if (std::getenv("QOR_KEEP_TEST_LOGS") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    } else {
        std::printf("logs kept in %s\n", root.c_str());
    }
    return result;
}
