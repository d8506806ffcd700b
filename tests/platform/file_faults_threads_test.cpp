// The file-call fault switch under concurrent callers: every call is counted
// once and an armed fault fires exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "file_test_support.h"
#include "winplat_host.h"

namespace {

TEST(FileFaultThreads, ConcurrentCallsCountOnceAndOneFaultFiresOnce) {
    winplat_test::ScratchFolder folder;
    winplat_test::WriteText(folder.Posix("db"), "old");
    WinplatClearFileFaults();
    WinplatSetFileFaultScope(folder.Posix("").c_str());
    constexpr int kThreads = 4;
    constexpr int kOpensEach = 50;
    WinplatFailFileCall(WINPLAT_FILE_OPEN, kThreads * kOpensEach / 2, ERROR_ACCESS_DENIED);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const std::wstring path = folder.Wide("db");
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kOpensEach; ++i) {
                HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
                if (h == INVALID_HANDLE_VALUE) {
                    failures.fetch_add(1);
                } else {
                    CloseHandle(h);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_OPEN), ULONG{kThreads * kOpensEach});
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_CLOSE), ULONG{kThreads * kOpensEach - 1});
    WinplatClearFileFaults();
}

}  // namespace
