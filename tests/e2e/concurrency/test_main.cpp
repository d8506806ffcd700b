// The concurrency suite logs into a folder of its own: $PROGRAMDATA points at a
// fresh temporary folder, whose log folder is created as an installer would.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "adapter_log_reader.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string root = testsupport::MakeProgramData("qor-concurrency");
    const int result = RUN_ALL_TESTS();
    if (std::getenv("QOR_KEEP_TEST_LOGS") == nullptr) {
        testsupport::RemoveProgramData(root);
    } else {
        std::printf("logs kept in %s\n", root.c_str());
    }
    return result;
}
