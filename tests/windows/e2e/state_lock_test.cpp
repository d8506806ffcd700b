// The state folder's lock under Windows's own file locks: a second holder,
// even in the same process, waits and is told who holds it; the lock is free
// again once the first is gone.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state_lock.h"
#include "system_folders.h"

namespace {

TEST(WindowsStateLock, ASecondHolderWaitsNamesTheHolderAndGetsTheLockOnceFree) {
    const std::string folder = wbiohost::MakeTemporaryFolder("qor-lock-");
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> told;
    const auto tell = [&told](const std::string& line) { told.push_back(line); };

    std::string error;
    auto first = wbiohost::StateLock::Acquire(folder, 0, tell, &error);
    ASSERT_TRUE(first) << error;

    const std::string self = "process " + std::to_string(GetCurrentProcessId());
    EXPECT_FALSE(wbiohost::StateLock::Acquire(folder, 0, tell, &error));
    EXPECT_NE(error.find("is busy: " + self), std::string::npos) << error;
    EXPECT_TRUE(told.empty()) << "--wait 0 does not wait, so nothing is said";

    error.clear();
    EXPECT_FALSE(wbiohost::StateLock::Acquire(folder, 1, tell, &error));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("waiting for " + self), std::string::npos) << told[0];

    first.reset();
    auto second = wbiohost::StateLock::Acquire(folder, 0, tell, &error);
    EXPECT_TRUE(second) << error;
    second.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
