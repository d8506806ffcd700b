// Events and identities across threads. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32.h"
#include "winplat_host.h"

namespace {

// Checks that events wake waiters on other threads, that process and thread ids match the
// kernel's, and that a replaced debug sink gets no late calls. The tests make no use of sleeps:
// they join threads or spin on atomics until the other side has reached a known point. The wake-up
// test passes whether the set comes before or after the wait begins, since the event keeps its
// signal until a waiter takes it.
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
        // An auto-reset event holds a single signal. Setting it twice before a waiter takes the
        // first would merge both into one and leave a waiter blocked forever.
        while (released.load() < i + 1) {
            std::this_thread::yield();
        }
    }
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(released.load(), kWaiters);
    // Four sets released four waiters, so no signal may be left over.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(IdentityThreads, ThreadIdsAreTheKernelsAndDiffer) {
    DWORD other = 0;
    DWORD otherKernel = 0;
    std::thread thread([&] {
        other = GetCurrentThreadId();
        // gettid has to run on the new thread itself, as it reports the id of its caller.
        otherKernel = static_cast<DWORD>(gettid());
    });
    thread.join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, GetCurrentThreadId());
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

// Once WinplatSetDebugSink returns, the old sink is never called again, so its
// context may be freed at once.
TEST(DebugOutputThreads, ReplacedSinkIsNeverCalledAgain) {
    constexpr int kRounds = 100;
    struct Context {
        std::atomic<int> calls{0};
        std::atomic<bool> retired{false};
    };
    // Static storage lets the lambda use the counter without capturing it; a lambda with captures
    // would not convert to a plain function pointer.
    static std::atomic<int> lateCalls{0};
    auto sink = [](void* context, const char*) {
        auto* self = static_cast<Context*>(context);
        ++self->calls;
        std::this_thread::yield();  // still inside the sink when the test replaces it
        if (self->retired.load()) {
            ++lateCalls;
        }
    };
    // Sized once at construction, because the atomics make Context impossible to copy or move and
    // the sink holds pointers to the elements.
    std::vector<Context> contexts(kRounds);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            OutputDebugStringA("line");
            std::this_thread::yield();
        }
    });
    for (Context& context : contexts) {
        WinplatSetDebugSink(sink, &context);
        // Without this wait the sink could be removed before the writer ever used it, and the
        // round would test nothing.
        while (context.calls.load() == 0) {  // the writer is delivering to this sink
            std::this_thread::yield();
        }
        WinplatSetDebugSink(nullptr, nullptr);
        // Set only after the replacement has returned. A call still inside the old sink would see
        // it after its yield and count as late.
        context.retired = true;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(lateCalls.load(), 0);
}

}  // namespace
