// The concurrency suite logs into a folder of its own.
#include "own_program_data.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return testsupport::RunAllTestsWithOwnProgramData("qor-concurrency");
}
