// The engine tests write their log files into a folder of their own.
#include "own_program_data.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return testsupport::RunAllTestsWithOwnProgramData("qor-engine");
}
