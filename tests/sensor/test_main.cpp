// Every sensor test process logs into a temporary folder of its own.
#include <gtest/gtest.h>

#include "sensor_log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    PrepareLogFolder();
    const int result = RUN_ALL_TESTS();
    RemoveLogFolder();
    return result;
}
