// The storage tests write their log files into a folder of their own: the
// common application data folder is $PROGRAMDATA, and the log folder under it
// is created here, as an installer would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "adapter_log_reader.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string root = testsupport::MakeProgramData("qor-storage");
    const int result = RUN_ALL_TESTS();
    if (std::getenv("QOR_KEEP_TEST_LOGS") == nullptr) {
        testsupport::RemoveProgramData(root);
    } else {
        std::printf("logs kept in %s\n", root.c_str());
    }
    return result;
}
