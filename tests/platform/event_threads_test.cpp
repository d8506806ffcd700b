// Events and identities across threads. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32.h"
#include "winplat_host.h"

namespace {

TEST(EventThreads, SetEventWakesAnInfiniteWaiter) {
    for (const BOOL manualReset : {TRUE, FALSE}) {
        SCOPED_TRACE(manualReset ? "manual reset" : "auto reset");
        HANDLE event = CreateEventW(nullptr, manualReset, FALSE, nullptr);
        DWORD result = WAIT_FAILED;
        std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
        ASSERT_TRUE(SetEvent(event));
        waiter.join();
        EXPECT_EQ(result, WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(event, 0), manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        CloseHandle(event);
    }
}

TEST(EventThreads, EachSetOfAnAutoResetEventReleasesOneWaiter) {
    constexpr int kWaiters = 4;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) {
                ++released;
            }
        });
    }
    // Each set is consumed by exactly one waiter before the next set counts.
    for (int i = 0; i < kWaiters; ++i) {
        SetEvent(event);
        while (released.load() < i + 1) {
            std::this_thread::yield();
        }
    }
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(released.load(), kWaiters);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(IdentityThreads, ThreadIdsAreTheKernelsAndDiffer) {
    DWORD other = 0;
    DWORD otherKernel = 0;
    std::thread thread([&] {
        other = GetCurrentThreadId();
        otherKernel = static_cast<DWORD>(gettid());
    });
    thread.join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, GetCurrentThreadId());
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

TEST(DebugOutputThreads, SinkCanBeSwappedWhileOthersWrite) {
    static std::atomic<int> delivered{0};
    auto sink = [](void* context, const char*) { ++*static_cast<std::atomic<int>*>(context); };
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            OutputDebugStringA("line");
        }
    });
    for (int i = 0; i < 200; ++i) {
        std::atomic<int> local{0};
        WinplatSetDebugSink(sink, &local);
        WinplatSetDebugSink(nullptr, nullptr);
        // `local` goes out of scope here: no call may still be using it.
        delivered += local.load();
    }
    stop = true;
    writer.join();
    SUCCEED() << delivered.load() << " lines delivered";
}

}  // namespace
