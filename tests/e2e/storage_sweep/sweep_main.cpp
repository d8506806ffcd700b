// The sweep attaches the adapters hundreds of times in one process, and every
// Attach adds a log sink that each later line is written to. $PROGRAMDATA
// points at a fresh folder without the log folder, so the sinks have no file
// and a line costs nothing; QOR_SWEEP_LOGS=1 creates the folder and keeps it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::filesystem::path root = [] {
        std::string name = (std::filesystem::temp_directory_path() / "qor-sweep-XXXXXX").string();
        return mkdtemp(name.data()) != nullptr ? std::filesystem::path(name)
                                               : std::filesystem::path();
    }();
    if (root.empty()) {
        return 2;
    }
    setenv("PROGRAMDATA", root.c_str(), 1);
    const bool keepLogs = std::getenv("QOR_SWEEP_LOGS") != nullptr;
    if (keepLogs) {
        std::filesystem::create_directories(root / "Velmora" / "WBDI");
    }
    const int result = RUN_ALL_TESTS();
    if (keepLogs) {
        std::printf("logs kept in %s\n", root.c_str());
    } else {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    return result;
}
