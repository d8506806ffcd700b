// Device requests on one thread: answers given inside Dispatch, pending
// requests, cancellation, closing, and calls the platform must refuse.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "test_driver.h"
#include "win32.h"
#include "winplat_host.h"

namespace {

using winplat_test::TestDriver;
using winplat_test::TestDriverOptions;

constexpr DWORD kCode = 0x440014;

// Polls with a zero timeout; the fixture's event is manual-reset, so looking does not reset it.
bool IsSignalled(HANDLE event) {
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// Holds one manual-reset event, one OVERLAPPED that uses it and a small input buffer for the tests
// to issue requests with. Because tests reuse that OVERLAPPED, a request pending on it has to be
// finished before the next one starts, and the buffers have to stay alive while a request is
// pending.
class DeviceIo : public ::testing::Test {
  protected:
    void SetUp() override {
        // Starts signalled, so a test can see that issuing a request resets it.
        event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        ASSERT_NE(event, nullptr);
        overlapped.hEvent = event;
    }
    void TearDown() override { CloseHandle(event); }

    // Issues one request with `output` as the output buffer.
    BOOL Issue(HANDLE device, std::vector<uint8_t>& output, LPOVERLAPPED with, DWORD* bytes) {
        // An empty vector goes in as a null pointer with size 0, because data() of an empty vector
        // may be non-null.
        return DeviceIoControl(device, kCode, input.data(), static_cast<DWORD>(input.size()),
                               output.empty() ? nullptr : output.data(),
                               static_cast<DWORD>(output.size()), bytes, with);
    }

    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    std::array<uint8_t, 4> input{1, 2, 3, 4};
};

// The driver answers in Dispatch, so DeviceIoControl returns the result itself and, with an
// OVERLAPPED, the event is set and GetOverlappedResult agrees. For "sync failure keeps its bytes"
// the call returns FALSE with ERROR_MORE_DATA and still reports 16 bytes.
TEST_F(DeviceIo, AnswerInsideDispatchIsReturnedAtOnce) {
    struct Case {
        const char* name;
        bool overlapped;
        DWORD error;
        DWORD claimed;   // byte count the driver reports
        DWORD capacity;  // output buffer size
        DWORD expectedBytes;
    };
    const Case cases[] = {
        {"sync success", false, ERROR_SUCCESS, 16, 16, 16},
        // The driver's count passes through, as on Windows: callers bound it.
        {"sync count beyond the output", false, ERROR_SUCCESS, 40, 16, 40},
        {"sync failure", false, ERROR_GEN_FAILURE, 0, 16, 0},
        {"sync failure keeps its bytes", false, ERROR_MORE_DATA, 16, 16, 16},
        {"sync without output", false, ERROR_SUCCESS, 100, 0, 100},
        {"overlapped success", true, ERROR_SUCCESS, 8, 16, 8},
        {"overlapped count beyond the output", true, ERROR_SUCCESS, 17, 16, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver({.pend = false, .error = c.error, .bytes = c.claimed});
        HANDLE device = driver.Open();
        ASSERT_NE(device, INVALID_HANDLE_VALUE);
        std::vector<uint8_t> output(c.capacity, 0);
        // Matches no error in the table, so finding it again proves that a success wrote nothing.
        SetLastError(0x5A5A);
        // Preset to a count no row expects, so a stale value would show.
        DWORD bytes = 0xFFFF;
        const BOOL ok = Issue(device, output, c.overlapped ? &overlapped : nullptr, &bytes);

        EXPECT_EQ(ok, c.error == ERROR_SUCCESS ? TRUE : FALSE);
        // Success leaves the last error alone, as on Windows.
        EXPECT_EQ(GetLastError(), c.error == ERROR_SUCCESS ? 0x5A5Au : c.error);
        EXPECT_EQ(bytes, c.expectedBytes);
        if (c.overlapped) {
            EXPECT_TRUE(IsSignalled(event));
            DWORD transferred = 0xFFFF;
            EXPECT_EQ(GetOverlappedResult(device, &overlapped, &transferred, FALSE), ok);
            EXPECT_EQ(transferred, c.expectedBytes);
            if (!ok) {
                EXPECT_EQ(GetLastError(), c.error);
            }
        }
    }
}

// What the I/O manager does with a request on an OVERLAPPED that the driver
// fails without pending it: the error comes back from DeviceIoControl alone.
// The OVERLAPPED keeps STATUS_PENDING, the event stays reset, and nothing will
// ever change either: the request is not outstanding and cannot be cancelled.
TEST_F(DeviceIo, FailureAtOnceLeavesTheOverlappedPendingAndTheEventReset) {
    // ERROR_OPERATION_ABORTED gets no special treatment: as a driver's own answer it is a failure
    // like the others.
    for (const DWORD error : {ERROR_NOT_SUPPORTED, ERROR_GEN_FAILURE, ERROR_OPERATION_ABORTED,
                              ERROR_DEVICE_NOT_CONNECTED}) {
        SCOPED_TRACE(error);
        TestDriver driver({.pend = false, .error = error, .bytes = 8});
        HANDLE device = driver.Open();
        // The pass before left the event reset, so it is set again to make the next reset visible.
        ASSERT_TRUE(SetEvent(event));
        std::vector<uint8_t> output(16, 0);
        DWORD bytes = 0xFFFF;

        // Later passes issue on the same OVERLAPPED while it still reads STATUS_PENDING, so that
        // value alone must not count as being in use.
        EXPECT_FALSE(Issue(device, output, &overlapped, &bytes));
        EXPECT_EQ(GetLastError(), error);
        EXPECT_EQ(bytes, 0xFFFFu) << "the byte count is only written on success";
        EXPECT_EQ(overlapped.Internal, 0x103u) << "STATUS_PENDING stays";
        EXPECT_EQ(overlapped.InternalHigh, 0u);
        EXPECT_FALSE(IsSignalled(event)) << "reset when the request started, never set";
        DWORD transferred = 0xFFFF;
        // Must not wait: no completion will set the event, so TRUE would block for good.
        EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &transferred, FALSE));
        EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
        EXPECT_FALSE(CancelIoEx(device, &overlapped));
        EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
        EXPECT_EQ(driver.CancelCalls(), 0);
    }
}

// A warning (a status of severity 2: ERROR_MORE_DATA, ERROR_BUSY) given at once
// is delivered like a success: the OVERLAPPED holds its status and count, the
// event is set and the caller's count written, though the call returns FALSE.
TEST_F(DeviceIo, WarningAtOnceIsDeliveredWithItsCount) {
    struct Case {
        DWORD error;
        ULONG_PTR status;
    };
    for (const Case c : {Case{ERROR_MORE_DATA, 0x80000005}, Case{ERROR_BUSY, 0x80000011}}) {
        SCOPED_TRACE(c.error);
        TestDriver driver({.pend = false, .error = c.error, .bytes = 16});
        HANDLE device = driver.Open();
        std::vector<uint8_t> output(16, 0);
        DWORD bytes = 0xFFFF;

        EXPECT_FALSE(Issue(device, output, &overlapped, &bytes));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(bytes, 16u);
        EXPECT_EQ(overlapped.Internal, c.status);
        EXPECT_EQ(overlapped.InternalHigh, 16u);
        EXPECT_TRUE(IsSignalled(event));
        DWORD transferred = 0;
        EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &transferred, FALSE));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(transferred, 16u);
    }
}

// Internal holds the NTSTATUS the I/O manager writes, so code that reads the
// OVERLAPPED itself sees what it sees on Windows; GetOverlappedResult turns it
// back into the driver's error.
TEST_F(DeviceIo, CompletionWritesTheNtStatusIntoInternal) {
    struct Case {
        DWORD error;
        ULONG_PTR status;
    };
    const Case cases[] = {
        {ERROR_SUCCESS, 0x00000000},
        {ERROR_OPERATION_ABORTED, 0xC0000120},
        {ERROR_GEN_FAILURE, 0xC0000001},
        {ERROR_INVALID_FUNCTION, 0xC0000010},
        {ERROR_DRIVER_PROCESS_TERMINATED, 0xC0000450},
        // Without a status of its own: the Win32 facility's error status.
        {ERROR_DEVICE_NOT_AVAILABLE, 0xC00710DF},
        {ERROR_MORE_DATA, 0x80000005},
    };
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<uint8_t> output(8, 0);
        ASSERT_FALSE(Issue(device, output, &overlapped, nullptr));
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        ASSERT_TRUE(TestDriver::Complete(driver.TakePending(), c.error, 3));

        EXPECT_EQ(overlapped.Internal, c.status);
        EXPECT_EQ(overlapped.InternalHigh, 3u);
        DWORD transferred = 0;
        EXPECT_EQ(GetOverlappedResult(device, &overlapped, &transferred, FALSE),
                  c.error == ERROR_SUCCESS ? TRUE : FALSE);
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(transferred, 3u);
    }
}

// GetOverlappedResult waits on the event once and then reads the OVERLAPPED:
// an event set by someone else while the request pends ends the wait, and the
// call succeeds with Internal still STATUS_PENDING and no bytes, as on Windows.
// Callers must look at Internal before they take the answer for done.
TEST_F(DeviceIo, EventSetBySomeoneElseEndsTheWaitWhileTheRequestPends) {
    for (const bool lowBit : {false, true}) {
        SCOPED_TRACE(lowBit ? "event with the low bit" : "plain event");
        TestDriver driver({.pend = true});
        HANDLE device = driver.Open();
        std::vector<uint8_t> output(8, 0);
        overlapped.hEvent =
            lowBit ? reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(event) | 1) : event;
        ASSERT_FALSE(Issue(device, output, &overlapped, nullptr));
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        WINPLAT_IO_REQUEST* request = driver.TakePending();
        ASSERT_TRUE(SetEvent(event));
        // Should the wait not end at the stray signal, the request completes
        // after a while, so the expectations below fail instead of hanging.
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
        std::thread fallback([&] {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return returned; });
            TestDriver::Complete(request, ERROR_SUCCESS, 7);
        });

        DWORD transferred = 0xFFFF;
        const BOOL ok = GetOverlappedResult(device, &overlapped, &transferred, TRUE);
        const ULONG_PTR status = overlapped.Internal;
        {
            std::lock_guard lock(mutex);
            returned = true;
        }
        changed.notify_all();
        fallback.join();

        EXPECT_TRUE(ok);
        EXPECT_EQ(status, 0x103u) << "the request was still pending";
        EXPECT_EQ(transferred, 0u);
        overlapped.hEvent = event;
    }
}

// A driver that completes a request from another thread has pended it, even
// when the completion comes before its dispatch returns: the caller learns the
// result only through the OVERLAPPED, as after any pended request.
TEST_F(DeviceIo, CompletionFromAnotherThreadDuringDispatchIsPended) {
    for (const DWORD error : {ERROR_SUCCESS, ERROR_GEN_FAILURE}) {
        SCOPED_TRACE(error);
        TestDriver driver({.pend = true});
        HANDLE device = driver.Open();
        driver.OnDispatch([&](WINPLAT_IO_REQUEST* request) {
            // The join makes the completion finish before Dispatch returns and keeps the captured
            // request and error alive for the thread.
            std::thread([&] { EXPECT_TRUE(TestDriver::Complete(request, error, 4)); }).join();
        });
        std::vector<uint8_t> output(8, 0);
        DWORD bytes = 0xFFFF;

        EXPECT_FALSE(Issue(device, output, &overlapped, &bytes));
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
        EXPECT_TRUE(IsSignalled(event));
        DWORD transferred = 0;
        // Returns at once, since the request is already complete. The count of 4 arrives for the
        // failure too, unlike an overlapped failure inside Dispatch, which delivers no count.
        EXPECT_EQ(GetOverlappedResult(device, &overlapped, &transferred, TRUE),
                  error == ERROR_SUCCESS ? TRUE : FALSE);
        EXPECT_EQ(transferred, 4u);
        if (error != ERROR_SUCCESS) {
            EXPECT_EQ(GetLastError(), error);
        }
        EXPECT_NE(driver.TryTakePending(), nullptr);  // queued after the hook; already done
    }
}

// Without an event GetOverlappedResult waits on the device handle, which the
// completion of any request on it signals: another request's completion ends
// the wait while this one still pends, as on Windows.
TEST_F(DeviceIo, WithoutAnEventAnyCompletionOnTheHandleEndsTheWait) {
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    OVERLAPPED noEvent{};
    std::vector<uint8_t> first(8, 0), second(8, 0);
    ASSERT_FALSE(Issue(device, first, &noEvent, nullptr));
    WINPLAT_IO_REQUEST* firstRequest = driver.TakePending();
    ASSERT_FALSE(Issue(device, second, &overlapped, nullptr));
    ASSERT_TRUE(TestDriver::Complete(driver.TakePending(), ERROR_SUCCESS, 5));

    DWORD transferred = 0xFFFF;
    EXPECT_TRUE(GetOverlappedResult(device, &noEvent, &transferred, TRUE));
    EXPECT_EQ(noEvent.Internal, 0x103u) << "woken by the other request";
    EXPECT_EQ(transferred, 0u);

    ASSERT_TRUE(TestDriver::Complete(firstRequest, ERROR_SUCCESS, 6));
    EXPECT_TRUE(GetOverlappedResult(device, &noEvent, &transferred, TRUE));
    EXPECT_EQ(transferred, 6u);
}

TEST_F(DeviceIo, DriverSeesTheCallersRequest) {
    TestDriver driver;
    HANDLE device = driver.Open();
    std::vector<uint8_t> output(24);
    WINPLAT_IO_REQUEST seen{};
    driver.OnDispatch([&](WINPLAT_IO_REQUEST* request) { seen = *request; });

    for (LPOVERLAPPED with : {static_cast<LPOVERLAPPED>(nullptr), &overlapped}) {
        DWORD bytes = 0;
        ASSERT_TRUE(Issue(device, output, with, &bytes));
        EXPECT_EQ(seen.Device, device);
        EXPECT_EQ(seen.IoControlCode, kCode);
        EXPECT_EQ(seen.InputBuffer, input.data());
        EXPECT_EQ(seen.InputBufferLength, input.size());
        EXPECT_EQ(seen.OutputBuffer, output.data());
        EXPECT_EQ(seen.OutputBufferLength, output.size());
        EXPECT_EQ(seen.Overlapped, with != nullptr ? TRUE : FALSE);
        // A plain event: a completion port bound to the handle would get a packet.
        EXPECT_EQ(seen.QueuesCompletionPacket, with != nullptr ? TRUE : FALSE);
    }
}

// Walks the normal path of a pended request: the call returns FALSE with ERROR_IO_PENDING, polling
// gives ERROR_IO_INCOMPLETE, and the driver's completion sets the event and supplies the count.
TEST_F(DeviceIo, PendingRequestCompletesThroughTheOverlapped) {
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    std::vector<uint8_t> output(32, 0);
    DWORD bytes = 0xFFFF;

    EXPECT_FALSE(Issue(device, output, &overlapped, &bytes));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(IsSignalled(event)) << "the event is reset when the request starts";
    DWORD transferred = 0xFFFF;
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

    WINPLAT_IO_REQUEST* request = driver.TakePending();
    EXPECT_TRUE(TestDriver::Complete(request, ERROR_SUCCESS, 12, 0x3C));
    EXPECT_TRUE(IsSignalled(event));
    ASSERT_TRUE(GetOverlappedResult(device, &overlapped, &transferred, TRUE));
    EXPECT_EQ(transferred, 12u);
    // Twelve bytes were filled, so index 11 is the last one written and index 12 keeps its zero.
    EXPECT_EQ(output[11], 0x3C);
    EXPECT_EQ(output[12], 0);
}

TEST_F(DeviceIo, SecondCompletionIsRefused) {
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    std::vector<uint8_t> output(8);
    ASSERT_FALSE(Issue(device, output, &overlapped, nullptr));
    WINPLAT_IO_REQUEST* request = driver.TakePending();

    EXPECT_TRUE(WinplatCompleteRequest(request, ERROR_SUCCESS, 4));
    // Uses a different error and count, so either would show if the second completion got through.
    EXPECT_FALSE(WinplatCompleteRequest(request, ERROR_GEN_FAILURE, 8));
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &transferred, FALSE));
    EXPECT_EQ(transferred, 4u) << "the first completion stands";

    // A structure the platform never handed to a driver must be refused as well.
    WINPLAT_IO_REQUEST stranger{};
    EXPECT_FALSE(WinplatCompleteRequest(&stranger, ERROR_SUCCESS, 0));
}

TEST_F(DeviceIo, CancelWithNothingOutstandingIsNotFound) {
    TestDriver driver;
    HANDLE device = driver.Open();
    // A null OVERLAPPED stands for all requests of the device; with none outstanding that is an
    // error, not an empty success.
    EXPECT_FALSE(CancelIoEx(device, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);

    std::vector<uint8_t> output(8);
    ASSERT_TRUE(Issue(device, output, &overlapped, nullptr));  // answered at once
    EXPECT_FALSE(CancelIoEx(device, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
    // The driver's cancel is not called for a request that is already answered.
    EXPECT_EQ(driver.CancelCalls(), 0);
}

TEST_F(DeviceIo, CancelAbortsOnlyTheNamedRequest) {
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    // Has an event of its own, so that each request's completion is tracked apart.
    OVERLAPPED other{};
    other.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<uint8_t> first(8), second(8);
    ASSERT_FALSE(Issue(device, first, &overlapped, nullptr));
    ASSERT_FALSE(Issue(device, second, &other, nullptr));

    EXPECT_TRUE(CancelIoEx(device, &other));
    DWORD transferred = 0;
    EXPECT_FALSE(GetOverlappedResult(device, &other, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    // The aborted request is no longer outstanding, so a second cancel finds nothing.
    EXPECT_FALSE(CancelIoEx(device, &other));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);

    // Only the first request is left for the null form to abort.
    EXPECT_TRUE(CancelIoEx(device, nullptr));
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &transferred, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    CloseHandle(other.hEvent);
}

TEST_F(DeviceIo, RequestsOfADriverWithoutCancelCompleteNormally) {
    TestDriver driver({.pend = true, .cancellable = false});
    HANDLE device = driver.Open();
    std::vector<uint8_t> output(8);
    ASSERT_FALSE(Issue(device, output, &overlapped, nullptr));

    // TRUE means that an outstanding request was found, not that it ended: it stays incomplete
    // until the driver completes it.
    EXPECT_TRUE(CancelIoEx(device, nullptr));
    DWORD transferred = 0;
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    ASSERT_TRUE(TestDriver::Complete(driver.TakePending(), ERROR_SUCCESS, 8));
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &transferred, FALSE));
    EXPECT_EQ(transferred, 8u);
}

// A cancel that arrives while Dispatch runs reaches the driver once Dispatch has
// queued the request; sent earlier, the driver would not know the request.
TEST_F(DeviceIo, CancelDuringDispatchReachesTheDriverAfterIt) {
    for (const bool withOverlapped : {false, true}) {
        SCOPED_TRACE(withOverlapped ? "overlapped" : "sync");
        TestDriver driver({.pend = true});
        HANDLE device = driver.Open();
        BOOL cancelled = FALSE;
        // Runs inside Dispatch, before the driver has queued the request. The call reports TRUE at
        // once, though the driver is told only later.
        driver.OnDispatch([&](WINPLAT_IO_REQUEST*) { cancelled = CancelIoEx(device, nullptr); });
        std::vector<uint8_t> output(8);
        DWORD bytes = 0;

        // In the synchronous pass this blocks until the request ends, so a lost cancel would hang
        // the test here.
        EXPECT_FALSE(Issue(device, output, withOverlapped ? &overlapped : nullptr, &bytes));
        if (withOverlapped) {
            // The driver pended the request; the abort arrives through the OVERLAPPED.
            EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
            DWORD transferred = 0;
            EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &transferred, TRUE));
        }
        // Set by DeviceIoControl in the synchronous pass and by GetOverlappedResult in the other.
        EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(driver.CancelCalls(), 1);
        EXPECT_EQ(driver.PendingCount(), 0u);
    }
}

TEST_F(DeviceIo, ClosingTheDeviceAbortsOutstandingRequestsThenClosesTheDriver) {
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    std::vector<uint8_t> output(8);
    ASSERT_FALSE(Issue(device, output, &overlapped, nullptr));

    // Closing has to end the request as well, or its OVERLAPPED would stay pending for good.
    EXPECT_TRUE(CloseHandle(device));
    EXPECT_EQ(driver.CloseCalls(), 1);
    DWORD transferred = 0;
    // Works after the close because the result is held in the OVERLAPPED.
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);

    // The OVERLAPPED is free again after the abort, so the closed handle is the one reason to
    // refuse.
    EXPECT_FALSE(Issue(device, output, &overlapped, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(device));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The failed second CloseHandle must not reach the driver.
    EXPECT_EQ(driver.CloseCalls(), 1);
}

// A contract check of the stand-in, not Windows behaviour: Windows has no such
// check and lets the second request overwrite the first one's OVERLAPPED. The
// stand-in refuses it so that a caller reusing an OVERLAPPED in flight fails
// in tests instead of working by luck.
TEST_F(DeviceIo, ContractCheckOverlappedStillInUseIsRefused) {
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    std::vector<uint8_t> output(8);
    ASSERT_FALSE(Issue(device, output, &overlapped, nullptr));

    EXPECT_FALSE(Issue(device, output, &overlapped, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(driver.PendingCount(), 1u);

    ASSERT_TRUE(TestDriver::Complete(driver.TakePending(), ERROR_SUCCESS, 2));
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &transferred, FALSE));
    EXPECT_EQ(transferred, 2u);
    EXPECT_FALSE(Issue(device, output, &overlapped, nullptr)) << "free again once completed";
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    TestDriver::Complete(driver.TakePending(), ERROR_SUCCESS, 0);
}

// The low-order bit of the event keeps a completion port from being told of the
// request; the event itself is still reset at the start and set at completion.
TEST_F(DeviceIo, EventHandleWithTheLowBitSetIsStillTheEventButQueuesNoPacket) {
    TestDriver driver({.pend = true});
    HANDLE device = driver.Open();
    std::vector<uint8_t> output(8);
    overlapped.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(event) | 1);
    ASSERT_FALSE(Issue(device, output, &overlapped, nullptr));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(IsSignalled(event));
    WINPLAT_IO_REQUEST* request = driver.TakePending();
    EXPECT_EQ(request->QueuesCompletionPacket, FALSE);
    TestDriver::Complete(request, ERROR_SUCCESS, 1);
    EXPECT_TRUE(IsSignalled(event));
}

TEST_F(DeviceIo, RefusedCallsNeverReachTheDriver) {
    TestDriver driver;
    HANDLE device = driver.Open();
    int dispatched = 0;
    driver.OnDispatch([&](WINPLAT_IO_REQUEST*) { ++dispatched; });
    std::vector<uint8_t> output(8);
    OVERLAPPED badEvent{};
    badEvent.hEvent = reinterpret_cast<HANDLE>(0x7FF0);

    struct Case {
        const char* name;
        HANDLE handle;
        LPVOID in;
        DWORD inSize;
        LPVOID out;
        DWORD outSize;
        LPOVERLAPPED with;
        DWORD error;
        // Only the last row clears this, to pass a null byte count.
        bool withCount = true;
    };
    // Each row spoils one argument of a call that would otherwise be accepted; a null input with
    // size 0 is valid.
    const Case cases[] = {
        {"null handle", nullptr, nullptr, 0, output.data(), 8, nullptr, ERROR_INVALID_HANDLE},
        {"invalid handle value", INVALID_HANDLE_VALUE, nullptr, 0, output.data(), 8, nullptr,
         ERROR_INVALID_HANDLE},
        {"event handle", event, nullptr, 0, output.data(), 8, nullptr, ERROR_INVALID_HANDLE},
        {"input size without buffer", device, nullptr, 4, output.data(), 8, nullptr,
         ERROR_INVALID_PARAMETER},
        {"output size without buffer", device, nullptr, 0, nullptr, 8, nullptr,
         ERROR_INVALID_PARAMETER},
        {"junk event in the overlapped", device, nullptr, 0, output.data(), 8, &badEvent,
         ERROR_INVALID_HANDLE},
        // Windows refuses it too: a synchronous request has nowhere else to report its count.
        {"synchronous without a byte count", device, nullptr, 0, output.data(), 8, nullptr,
         ERROR_INVALID_PARAMETER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD bytes = 0;
        EXPECT_FALSE(DeviceIoControl(c.handle, kCode, c.in, c.inSize, c.out, c.outSize,
                                     c.withCount ? &bytes : nullptr, c.with));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Checked after all rows: each refusal has to come before Dispatch.
    EXPECT_EQ(dispatched, 0);
}

// A driver without Dispatch could not answer a request, so it is refused at open, before there is
// a handle to issue one on. A null driver is refused the same way.
TEST(DeviceOpen, RefusesADriverWithoutDispatch) {
    WINPLAT_DRIVER noDispatch{};
    for (const WINPLAT_DRIVER* driver : {static_cast<const WINPLAT_DRIVER*>(nullptr),
                                         static_cast<const WINPLAT_DRIVER*>(&noDispatch)}) {
        // Clears the error left by the pass before, so each pass has to set its own.
        SetLastError(0);
        EXPECT_EQ(WinplatOpenDevice(driver), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

}  // namespace
