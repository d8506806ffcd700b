// The main of a test program whose adapters log into a folder of its own:
// $PROGRAMDATA points at a fresh temporary folder with its log folder created,
// as an installer would; removed afterwards unless QOR_KEEP_TEST_LOGS is set.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "adapter_log_reader.h"

namespace testsupport {

inline int RunAllTestsWithOwnProgramData(const char* tag) {
    const std::string root = MakeProgramData(tag);
    const int result = RUN_ALL_TESTS();
    if (std::getenv("QOR_KEEP_TEST_LOGS") == nullptr) {
        RemoveProgramData(root);
    } else {
        std::printf("logs kept in %s\n", root.c_str());
    }
    return result;
}

}  // namespace testsupport
