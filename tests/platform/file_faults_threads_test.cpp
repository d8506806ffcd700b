// The file-call fault switch under concurrent callers: every call is counted
// once and an armed fault fires exactly once, with a scope and without one
// (where calls count without taking the switch's lock).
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

// Without a scope, a fault armed while other threads write fires exactly once,
// at the call it was armed for.
TEST(FileFaultThreads, AFaultArmedWhileUnscopedCallsRunFiresOnce) {
    winplat_test::ScratchFolder folder;
    WinplatClearFileFaults();
    constexpr int kThreads = 3;
    constexpr ULONG kNth = 200;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<ULONG> writes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        const std::wstring path = folder.Wide("w" + std::to_string(t));
        threads.emplace_back([&, path] {
            HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            while (!stop.load()) {
                DWORD written = 0;
                if (!WriteFile(h, "x", 1, &written, nullptr)) {
                    failures.fetch_add(1);
                }
                writes.fetch_add(1);
            }
            CloseHandle(h);
        });
    }
    while (writes.load() < 500) {
        std::this_thread::yield();
    }
    WinplatFailFileCall(WINPLAT_FILE_WRITE, kNth, ERROR_ACCESS_DENIED);
    // The fault is for call `kNth` after the count at arming, at most `armedBy`;
    // with at most kThreads writes in flight, every call up to `writes` minus
    // kThreads has returned.
    const ULONG armedBy = WinplatFileCallCount(WINPLAT_FILE_WRITE) + kNth;
    while (writes.load() < armedBy + kThreads) {
        std::this_thread::yield();
    }
    stop.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_WRITE), writes.load());
    WinplatClearFileFaults();
}

}  // namespace
