// Device requests across threads: completion, waiting, cancellation and
// closing from a thread other than the caller's. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "test_driver.h"
#include "win32.h"
#include "winplat_host.h"

namespace {

using winplat_test::TestDriver;
using winplat_test::TestDriverOptions;

// Drives device requests whose completion, cancellation or close comes from a different thread
// than the one that issued them. A TestDriver opened with pend set holds each request until a test
// takes and completes it, cancels it through CancelIoEx or closes the device. The request helpers
// gather result, last error and byte count into an Outcome on the issuing thread, and
// ExpectOutcome checks it on the test thread. An Outcome written by another thread is a plain
// variable, so it may be read only after that thread is joined.
constexpr DWORD kCode = 0x442088;

// The error is captured beside the result because the last error belongs to the calling thread and
// could not be read later from the test thread.
struct Outcome {
    BOOL ok = FALSE;
    DWORD error = 0;
    DWORD bytes = 0;
};

// Error and bytes serve twice: the driver completes the request with them, and the caller must
// then see the same pair.
struct CompletionCase {
    const char* name;
    DWORD error;
    DWORD bytes;
};

// The third case completes with the abort code though nobody cancelled, so the caller must receive
// it like any other failure.
const CompletionCase kCompletions[] = {
    {"success", ERROR_SUCCESS, 20},
    {"failure", ERROR_GEN_FAILURE, 0},
    {"aborted by the driver", ERROR_OPERATION_ABORTED, 0},
};

Outcome SyncRequest(HANDLE device, std::vector<uint8_t>& output) {
    Outcome outcome;
    // A success is expected to leave the last error at 0, so a value left by an earlier call would
    // fail ExpectOutcome.
    SetLastError(0);
    outcome.ok = DeviceIoControl(device, kCode, nullptr, 0, output.data(),
                                 static_cast<DWORD>(output.size()), &outcome.bytes, nullptr);
    outcome.error = GetLastError();
    return outcome;
}

Outcome WaitForOverlapped(HANDLE device, OVERLAPPED& overlapped) {
    Outcome outcome;
    SetLastError(0);
    // The final TRUE blocks until the request has ended, so the result is never
    // ERROR_IO_INCOMPLETE.
    outcome.ok = GetOverlappedResult(device, &overlapped, &outcome.bytes, TRUE);
    outcome.error = GetLastError();
    return outcome;
}

// Issues an overlapped request and, if it goes pending, waits for it. A cancel
// may land before DeviceIoControl returns, which then reports it at once.
Outcome OverlappedRequest(HANDLE device, std::vector<uint8_t>& output, OVERLAPPED& overlapped) {
    Outcome outcome;
    SetLastError(0);
    outcome.ok = DeviceIoControl(device, kCode, nullptr, 0, output.data(),
                                 static_cast<DWORD>(output.size()), &outcome.bytes, &overlapped);
    outcome.error = GetLastError();
    // Only ERROR_IO_PENDING means the request is still in flight. Any other result is final, and
    // the outcome of the wait replaces the first one whole, byte count included.
    if (!outcome.ok && outcome.error == ERROR_IO_PENDING) {
        outcome = WaitForOverlapped(device, overlapped);
    }
    return outcome;
}

void ExpectOutcome(const Outcome& outcome, DWORD error, DWORD bytes) {
    // The expected result follows from the error: ERROR_SUCCESS asks for TRUE, while
    // ERROR_GEN_FAILURE asks for FALSE.
    EXPECT_EQ(outcome.ok, error == ERROR_SUCCESS ? TRUE : FALSE);
    EXPECT_EQ(outcome.error, error);
    EXPECT_EQ(outcome.bytes, bytes);
}

TEST(DeviceIoThreads, SyncCallerWaitsForACompletionFromAnotherThread) {
    for (const CompletionCase& c : kCompletions) {
        SCOPED_TRACE(c.name);
        TestDriver driver({.pend = true});
        HANDLE device = driver.Open();
        std::vector<uint8_t> output(32);
        Outcome outcome;
        std::thread caller([&] { outcome = SyncRequest(device, output); });
        // The caller thread may not have issued its request yet, so this relies on TakePending to
        // wait for one.
        TestDriver::Complete(driver.TakePending(), c.error, c.bytes, 0x77);
        caller.join();
        ExpectOutcome(outcome, c.error, c.bytes);
        // The vector starts zeroed. With 20 bytes the first byte becomes the fill value 0x77; with
        // 0 bytes the buffer must stay untouched.
        EXPECT_EQ(output[0], c.bytes > 0 ? 0x77 : 0);
    }
}

TEST(DeviceIoThreads, OverlappedWaiterSeesACompletionFromAnotherThread) {
    for (const bool withEvent : {true, false}) {
        for (const CompletionCase& c : kCompletions) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(withEvent ? "with event" : "without event");
            TestDriver driver({.pend = true});
            HANDLE device = driver.Open();
            OVERLAPPED overlapped{};
            // The null event checks that the wait also works when the caller supplies nothing to
            // wait on.
            overlapped.hEvent = withEvent ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
            std::vector<uint8_t> output(32);
            // The completer does not exist yet, so the request is bound to be pending when the
            // call returns. The byte count pointer may be null because the count is read later
            // through the OVERLAPPED.
            ASSERT_FALSE(DeviceIoControl(device, kCode, nullptr, 0, output.data(), 32, nullptr,
                                         &overlapped));
            ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

            std::thread completer(
                [&] { TestDriver::Complete(driver.TakePending(), c.error, c.bytes); });
            const Outcome outcome = WaitForOverlapped(device, overlapped);
            completer.join();
            ExpectOutcome(outcome, c.error, c.bytes);
            if (withEvent) {
                // The event is manual-reset, so waiting for the result does not consume its
                // signal, and a zero timeout proves it was already set.
                EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 0), WAIT_OBJECT_0);
                CloseHandle(overlapped.hEvent);
            }
        }
    }
}

TEST(DeviceIoThreads, CancelFromAnotherThreadAbortsSyncAndOverlappedRequests) {
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<uint8_t> syncOutput(8), overlappedOutput(8);

    Outcome syncOutcome, overlappedOutcome;
    std::thread syncCaller([&] { syncOutcome = SyncRequest(device, syncOutput); });
    std::thread overlappedCaller(
        [&] { overlappedOutcome = OverlappedRequest(device, overlappedOutput, overlapped); });
    // Both requests must have reached the driver first. A cancel that came earlier would miss one,
    // and joining its caller would hang because nothing else completes it.
    driver.WaitUntilPending(2);
    // A null OVERLAPPED selects all requests on the handle, whichever thread issued them, so the
    // synchronous one is aborted too.
    EXPECT_TRUE(CancelIoEx(device, nullptr));
    syncCaller.join();
    overlappedCaller.join();

    ExpectOutcome(syncOutcome, ERROR_OPERATION_ABORTED, 0);
    ExpectOutcome(overlappedOutcome, ERROR_OPERATION_ABORTED, 0);
    EXPECT_EQ(driver.CancelCalls(), 2);
    // Both requests have ended, so a second cancel finds nothing and must say so with
    // ERROR_NOT_FOUND.
    EXPECT_FALSE(CancelIoEx(device, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
    CloseHandle(overlapped.hEvent);
}

TEST(DeviceIoThreads, CloseWaitsForTheAbortedRequestsBeforeClosingTheDriver) {
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    std::vector<uint8_t> output(8);
    Outcome outcome;
    std::thread caller([&] { outcome = SyncRequest(device, output); });
    driver.WaitUntilPending(1);
    // The caller is still blocked inside DeviceIoControl here. The close itself has to abort that
    // request, since this test neither completes nor cancels it.
    EXPECT_TRUE(driver.Close());
    EXPECT_EQ(driver.CloseCalls(), 1);
    caller.join();
    ExpectOutcome(outcome, ERROR_OPERATION_ABORTED, 0);
}

TEST(DeviceIoThreads, LastErrorIsKeptPerThread) {
    // This value has to survive opening the driver and starting the thread as well as the failure
    // on the other thread.
    SetLastError(1234);
    TestDriver driver({.error = ERROR_GEN_FAILURE});
    HANDLE device = driver.Open();
    DWORD seenByThread = 0;
    std::thread other([&] {
        SetLastError(5);
        std::vector<uint8_t> output(4);
        SyncRequest(device, output);  // fails with ERROR_GEN_FAILURE on this thread
        // SyncRequest has already read the error once; reading does not clear it, so the same code
        // is still there.
        seenByThread = GetLastError();
    });
    other.join();
    EXPECT_EQ(seenByThread, DWORD{ERROR_GEN_FAILURE});
    EXPECT_EQ(GetLastError(), 1234u);
}

// Many callers reuse their OVERLAPPED back to back while a driver thread
// completes and another thread cancels: every request ends exactly once, with
// either the driver's answer or ERROR_OPERATION_ABORTED.
TEST(DeviceIoThreads, CompletionsAndCancelsRaceSafely) {
    constexpr int kCallers = 4;
    constexpr int kRequestsEach = 100;
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    std::atomic<int> callersDone{0};
    std::atomic<int> answered{0};
    std::atomic<int> aborted{0};

    std::vector<std::thread> callers;
    for (int index = 0; index < kCallers; ++index) {
        callers.emplace_back([&, index] {
            // Callers 0 and 2 send synchronous requests, callers 1 and 3 overlapped ones, so both
            // kinds meet the same races.
            const bool useSync = index % 2 == 0;
            // Each caller owns its OVERLAPPED, event and buffer. Reusing them is allowed only
            // because a request has ended before the next iteration starts.
            OVERLAPPED overlapped{};
            overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            std::vector<uint8_t> output(16);
            for (int n = 0; n < kRequestsEach; ++n) {
                const Outcome outcome = useSync ? SyncRequest(device, output)
                                                : OverlappedRequest(device, output, overlapped);
                // An outcome that fits neither branch is left uncounted, which makes the final sum
                // fall short.
                if (outcome.ok && outcome.bytes == 16) {
                    ++answered;
                } else if (!outcome.ok && outcome.error == ERROR_OPERATION_ABORTED) {
                    ++aborted;
                }
            }
            CloseHandle(overlapped.hEvent);
            // Counted last, because the completer and canceller run until all four callers are
            // done. If they stopped sooner, a request still pending might never end and its caller
            // could not be joined.
            ++callersDone;
        });
    }
    std::thread completer([&] {
        while (callersDone.load() < kCallers) {
            // The canceller may have ended the last request already, so a blocking take could wait
            // for one that never comes. The non-blocking take lets the loop check callersDone
            // again.
            if (WINPLAT_IO_REQUEST* request = driver.TryTakePending()) {
                TestDriver::Complete(request, ERROR_SUCCESS, 16);
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::thread canceller([&] {
        while (callersDone.load() < kCallers) {
            // The result is ignored because there is often nothing to cancel at this moment.
            CancelIoEx(device, nullptr);
            std::this_thread::yield();
        }
    });
    for (std::thread& caller : callers) {
        caller.join();
    }
    completer.join();
    canceller.join();
    // Four callers with 100 requests each must give 400 endings. The split between answered and
    // aborted depends on timing, so only the sum is checked.
    EXPECT_EQ(answered.load() + aborted.load(), kCallers * kRequestsEach);
}

TEST(DeviceIoThreads, CompletionRacingCloseIsSafe) {
    for (int round = 0; round < 50; ++round) {
        // Even rounds use a cancellable request and odd rounds one that is not, so the close meets
        // both kinds.
        TestDriver driver({.pend = true, .cancellable = round % 2 == 0});
        HANDLE device = driver.Open();
        OVERLAPPED overlapped{};
        std::vector<uint8_t> output(8);
        ASSERT_FALSE(
            DeviceIoControl(device, kCode, nullptr, 0, output.data(), 8, nullptr, &overlapped));
        // Taking the request before the close leaves the completer thread to finish it, while
        // Close runs at the same time.
        WINPLAT_IO_REQUEST* request = driver.TakePending();
        std::thread completer([&] { WinplatCompleteRequest(request, ERROR_SUCCESS, 8); });
        EXPECT_TRUE(driver.Close());
        completer.join();
        EXPECT_EQ(driver.CloseCalls(), 1);
        DWORD bytes = 0;
        // The device is closed by now, so the result has to come from the OVERLAPPED, and FALSE
        // asks for it without waiting. Both kinds of round expect the completer's 8 bytes, not an
        // abort.
        EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &bytes, FALSE));
        EXPECT_EQ(bytes, 8u);
    }
}

}  // namespace
