// The main of the story tests on Windows. The adapters log into the system's
// common application data folder (no environment variable moves it there), so
// $PROGRAMDATA is pointed at that folder for the tests that read the logs, and
// its log folder is created as the driver package's INF does; with
// QOR_NO_LOG_FOLDER (the sweeps, which attach hundreds of times) it is not,
// and the adapters write no log files. Under Wine each program runs in a
// prefix of its own, so no two programs share the folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "posix_compat.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string programData = wbiohost::CommonAppData();
    if (programData.empty()) {
        std::fprintf(stderr, "the system names no common application data folder\n");
        return 2;
    }
    setenv("PROGRAMDATA", programData.c_str(), 1);
#ifndef QOR_NO_LOG_FOLDER
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(programData) / "Velmora" / "WBDI",
                                        error);
    if (error) {
        std::fprintf(stderr, "cannot create the log folder: %s\n", error.message().c_str());
        return 2;
    }
#endif
    return RUN_ALL_TESTS();
}
