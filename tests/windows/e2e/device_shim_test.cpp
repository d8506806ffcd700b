// The device shim as the adapters meet it: this program routes its own imports
// of DeviceIoControl and CancelIoEx to the shim, as the host does for each
// adapter DLL, and then uses the system's GetOverlappedResult, events and
// waits on what the shim wrote, as the adapters do.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/adapter_library.h"
#include "winplat_host.h"

namespace {

constexpr DWORD kAtOnce = 1;     // completed inside Dispatch with the error the test sets
constexpr DWORD kLater = 2;      // pended; the test completes it
constexpr DWORD kElsewhere = 3;  // completed on another thread before Dispatch returns
// What OVERLAPPED.Internal holds until a request completes; GetOverlappedResult without waiting
// answers ERROR_IO_INCOMPLETE while it is there.
constexpr ULONG_PTR kStatusPending = 0x103;

struct ScriptedDriver {
    DWORD atOnceError = ERROR_SUCCESS;
    DWORD atOnceBytes = 0;
    std::atomic<WINPLAT_IO_REQUEST*> pending{nullptr};
    std::atomic<int> dispatched{0};
    std::atomic<int> cancels{0};
    std::atomic<int> closes{0};
    std::atomic<BOOL> queuesPacket{FALSE};  // as the last request was dispatched

    static void Dispatch(void* context, WINPLAT_IO_REQUEST* request) {
        auto* self = static_cast<ScriptedDriver*>(context);
        ++self->dispatched;
        self->queuesPacket = request->QueuesCompletionPacket;
        if (request->IoControlCode == kAtOnce) {
            std::memset(request->OutputBuffer, 0xA5, self->atOnceBytes);
            WinplatCompleteRequest(request, self->atOnceError, self->atOnceBytes);
        } else if (request->IoControlCode == kElsewhere) {
            std::thread([&] {
                WinplatCompleteRequest(request, self->atOnceError, self->atOnceBytes);
            }).join();
        } else {
            self->pending = request;
        }
    }
    static void Cancel(void* context, WINPLAT_IO_REQUEST* request) {
        auto* self = static_cast<ScriptedDriver*>(context);
        ++self->cancels;
        if (self->pending.exchange(nullptr) == request) {
            WinplatCompleteRequest(request, ERROR_OPERATION_ABORTED, 0);
        }
    }
    static void Close(void* context) { ++static_cast<ScriptedDriver*>(context)->closes; }
};

class DeviceShim : public ::testing::Test {
  protected:
    // Done once for the suite: the program's own imports are rerouted, which the DeviceIoControl
    // and CancelIoEx calls in the tests below depend on.
    static void SetUpTestSuite() {
        char reason[512] = {};
        ASSERT_TRUE(WinplatRouteDriverCalls(GetModuleHandleW(nullptr), reason, sizeof(reason)))
            << reason;
    }

    void SetUp() override {
        WINPLAT_DRIVER driver{&m_driver, &ScriptedDriver::Dispatch, &ScriptedDriver::Cancel,
                              &ScriptedDriver::Close};
        m_device = WinplatOpenDevice(&driver);
        ASSERT_NE(m_device, INVALID_HANDLE_VALUE);
        // It is also a manual-reset event, so polling it in EventSet does not consume the signal.
        m_overlapped.hEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // set: must be reset
        ASSERT_NE(m_overlapped.hEvent, nullptr);
    }

    void TearDown() override {
        // The device is closed while m_driver still exists, since closing it calls back into
        // m_driver. A test that closes it itself stores INVALID_HANDLE_VALUE to prevent a second
        // close.
        if (m_device != INVALID_HANDLE_VALUE) {
            CloseHandle(m_device);
        }
        CloseHandle(m_overlapped.hEvent);
    }

    BOOL Issue(DWORD code, OVERLAPPED* overlapped, DWORD* bytes) {
        return DeviceIoControl(m_device, code, m_in, sizeof(m_in), m_out, sizeof(m_out), bytes,
                               overlapped);
    }

    bool EventSet() const { return WaitForSingleObject(m_overlapped.hEvent, 0) == WAIT_OBJECT_0; }

    ScriptedDriver m_driver;
    HANDLE m_device = INVALID_HANDLE_VALUE;
    OVERLAPPED m_overlapped{};
    BYTE m_in[8] = {};
    BYTE m_out[16] = {};
};

TEST_F(DeviceShim, SuccessAtOnceWritesStatusCountAndEvent) {
    m_driver.atOnceBytes = 12;
    // A value that differs from the expected 12, so a count the call did not write would show.
    DWORD bytes = 99;
    ASSERT_TRUE(Issue(kAtOnce, &m_overlapped, &bytes));
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(m_overlapped.Internal, 0u);
    EXPECT_EQ(m_overlapped.InternalHigh, 12u);
    EXPECT_TRUE(EventSet());
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(m_device, &m_overlapped, &transferred, FALSE));
    EXPECT_EQ(transferred, 12u);
    EXPECT_EQ(m_out[11], 0xA5);
}

// As the system does: Internal stays STATUS_PENDING, InternalHigh is cleared
// when the request starts, the event stays reset and the caller's count untouched.
TEST_F(DeviceShim, FailureAtOnceLeavesTheOverlappedPendingAndTheEventReset) {
    m_driver.atOnceError = ERROR_GEN_FAILURE;
    m_overlapped.InternalHigh = 77;
    DWORD bytes = 88;
    SetLastError(0);
    EXPECT_FALSE(Issue(kAtOnce, &m_overlapped, &bytes));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(m_overlapped.Internal, kStatusPending);
    EXPECT_EQ(m_overlapped.InternalHigh, 0u);
    EXPECT_EQ(bytes, 88u);
    EXPECT_FALSE(EventSet());
    // The system's GetOverlappedResult sees a request that never finishes.
    DWORD transferred = 0;
    EXPECT_FALSE(GetOverlappedResult(m_device, &m_overlapped, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
}

// A status of severity 2 given at once is written like a completion and the
// count reported, though the call fails with the warning.
TEST_F(DeviceShim, WarningAtOnceIsWrittenAndReported) {
    struct Case {
        DWORD error;
        ULONG_PTR status;
    };
    for (const Case c : {Case{ERROR_MORE_DATA, 0x80000005}, Case{ERROR_BUSY, 0x80000011}}) {
        SCOPED_TRACE("error " + std::to_string(c.error));
        m_driver.atOnceError = c.error;
        m_driver.atOnceBytes = 16;
        DWORD bytes = 0;
        EXPECT_FALSE(Issue(kAtOnce, &m_overlapped, &bytes));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(bytes, 16u);
        EXPECT_EQ(m_overlapped.Internal, c.status);
        EXPECT_TRUE(EventSet());
        DWORD transferred = 0;
        EXPECT_FALSE(GetOverlappedResult(m_device, &m_overlapped, &transferred, FALSE));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(transferred, 16u);
    }
}

// A driver that completes a request on another thread has pended it, even when
// the completion comes before its Dispatch returns: on Windows its dispatch
// routine returned STATUS_PENDING. The result arrives through the OVERLAPPED.
TEST_F(DeviceShim, CompletionFromAnotherThreadDuringDispatchIsPended) {
    for (const DWORD error :
         {static_cast<DWORD>(ERROR_SUCCESS), static_cast<DWORD>(ERROR_GEN_FAILURE)}) {
        SCOPED_TRACE("error " + std::to_string(error));
        m_driver.atOnceError = error;
        m_driver.atOnceBytes = 4;
        DWORD bytes = 99;
        EXPECT_FALSE(Issue(kElsewhere, &m_overlapped, &bytes));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        EXPECT_TRUE(EventSet());
        DWORD transferred = 0;
        EXPECT_EQ(GetOverlappedResult(m_device, &m_overlapped, &transferred, FALSE),
                  error == ERROR_SUCCESS ? TRUE : FALSE);
        if (error != ERROR_SUCCESS) {
            EXPECT_EQ(GetLastError(), error);
        }
        EXPECT_EQ(transferred, 4u);
    }
}

// The system's GetOverlappedResult waits on the event once: set by someone else
// while the request pends, it succeeds with Internal still STATUS_PENDING.
TEST_F(DeviceShim, EventSetBySomeoneElseEndsTheSystemsWait) {
    DWORD bytes = 0;
    ASSERT_FALSE(Issue(kLater, &m_overlapped, &bytes));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(SetEvent(m_overlapped.hEvent));
    DWORD transferred = 99;
    EXPECT_TRUE(GetOverlappedResult(m_device, &m_overlapped, &transferred, TRUE));
    EXPECT_EQ(m_overlapped.Internal, kStatusPending);
    EXPECT_EQ(transferred, 0u);
    WinplatCompleteRequest(m_driver.pending.exchange(nullptr), ERROR_SUCCESS, 0);
}

// The low-order bit of the event: the event still works, and the driver is
// told that no completion packet would be queued.
TEST_F(DeviceShim, EventWithTheLowBitQueuesNoPacket) {
    DWORD bytes = 0;
    ASSERT_TRUE(Issue(kAtOnce, &m_overlapped, &bytes));
    EXPECT_TRUE(m_driver.queuesPacket.load());
    OVERLAPPED marked{};
    marked.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(m_overlapped.hEvent) | 1);
    ASSERT_FALSE(Issue(kLater, &marked, &bytes));
    EXPECT_FALSE(m_driver.queuesPacket.load());
    EXPECT_FALSE(EventSet());
    WinplatCompleteRequest(m_driver.pending.exchange(nullptr), ERROR_SUCCESS, 1);
    EXPECT_TRUE(EventSet());
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(m_device, &marked, &transferred, TRUE));
    EXPECT_EQ(transferred, 1u);
}

// Each error a driver completes a pended request with reaches the adapter
// through the system's GetOverlappedResult as that same error.
TEST_F(DeviceShim, PendedCompletionReachesGetOverlappedResult) {
    const DWORD errors[] = {ERROR_SUCCESS,
                            ERROR_GEN_FAILURE,
                            ERROR_INVALID_FUNCTION,
                            ERROR_OPERATION_ABORTED,
                            ERROR_INVALID_PARAMETER,
                            ERROR_SEM_TIMEOUT,
                            ERROR_NOT_READY,
                            ERROR_IO_DEVICE,
                            ERROR_DEVICE_NOT_AVAILABLE,
                            ERROR_INSUFFICIENT_BUFFER,
                            ERROR_NOT_SUPPORTED,
                            ERROR_BAD_LENGTH};
    // The rounds share one OVERLAPPED and one event, so from the second on, the checks after Issue
    // also show that a new request resets what the last completion set.
    for (const DWORD error : errors) {
        SCOPED_TRACE("error " + std::to_string(error));
        DWORD bytes = 0;
        ASSERT_FALSE(Issue(kLater, &m_overlapped, &bytes));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        EXPECT_EQ(m_overlapped.Internal, kStatusPending);
        EXPECT_FALSE(EventSet());
        DWORD transferred = 0;
        EXPECT_FALSE(GetOverlappedResult(m_device, &m_overlapped, &transferred, FALSE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));

        // Taken out of the driver, so that the test alone completes it and the slot is free for
        // the next round.
        WINPLAT_IO_REQUEST* request = m_driver.pending.exchange(nullptr);
        ASSERT_NE(request, nullptr);
        // Completes from another thread while this one may already block in GetOverlappedResult;
        // the expected result is the same if the completion comes first.
        std::thread completer([&] { WinplatCompleteRequest(request, error, 5); });
        const BOOL ok = GetOverlappedResult(m_device, &m_overlapped, &transferred, TRUE);
        // Read before the join, which could change this thread's last error.
        const DWORD reported = GetLastError();
        completer.join();
        EXPECT_EQ(ok, error == ERROR_SUCCESS ? TRUE : FALSE);
        if (error != ERROR_SUCCESS) {
            EXPECT_EQ(reported, error);
        }
        // The count of 5 must come through with an error as well as with success.
        EXPECT_EQ(transferred, 5u);
        EXPECT_FALSE(WinplatCompleteRequest(request, ERROR_SUCCESS, 0)) << "completed twice";
    }
}

TEST_F(DeviceShim, WithoutOverlappedTheCallWaitsForTheCompletion) {
    // Started before Issue, because Issue blocks this thread until somebody completes the request.
    // It polls until Dispatch has stored one.
    std::thread completer([&] {
        while (m_driver.pending.load() == nullptr) {
            Sleep(1);
        }
        WinplatCompleteRequest(m_driver.pending.exchange(nullptr), ERROR_SUCCESS, 3);
    });
    DWORD bytes = 0;
    EXPECT_TRUE(Issue(kLater, nullptr, &bytes));
    completer.join();
    EXPECT_EQ(bytes, 3u);
}

TEST_F(DeviceShim, CancelIoExCancelsWhatIsOutstandingOnly) {
    EXPECT_FALSE(CancelIoEx(m_device, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    DWORD bytes = 0;
    ASSERT_FALSE(Issue(kLater, &m_overlapped, &bytes));
    // An OVERLAPPED that was never issued matches nothing. The cancel count of 1 further down,
    // read after the real cancel, shows that this attempt did not reach the driver.
    OVERLAPPED other{};
    EXPECT_FALSE(CancelIoEx(m_device, &other));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    EXPECT_TRUE(CancelIoEx(m_device, &m_overlapped));
    EXPECT_EQ(m_driver.cancels.load(), 1);
    DWORD transferred = 0;
    EXPECT_FALSE(GetOverlappedResult(m_device, &m_overlapped, &transferred, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_FALSE(CancelIoEx(m_device, nullptr));
}

TEST_F(DeviceShim, ClosingTheDeviceCancelsWhatIsOutstandingThenClosesTheDriver) {
    DWORD bytes = 0;
    ASSERT_FALSE(Issue(kLater, &m_overlapped, &bytes));
    EXPECT_TRUE(CloseHandle(m_device));
    // Keeps TearDown from closing the handle again. The result below therefore comes from the
    // OVERLAPPED alone, which the cancel completed during CloseHandle, so no wait is needed.
    m_device = INVALID_HANDLE_VALUE;
    EXPECT_EQ(m_driver.cancels.load(), 1);
    EXPECT_EQ(m_driver.closes.load(), 1);
    DWORD transferred = 0;
    EXPECT_FALSE(GetOverlappedResult(m_device, &m_overlapped, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST_F(DeviceShim, OtherHandlesReachTheSystem) {
    // A handle that is no simulated device gets the system's answer; the driver
    // never sees the request.
    DWORD bytes = 0;
    SetLastError(0);
    // The scripted driver would complete kAtOnce with success, so a FALSE here cannot be its
    // answer.
    EXPECT_FALSE(
        DeviceIoControl(INVALID_HANDLE_VALUE, kAtOnce, nullptr, 0, nullptr, 0, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(m_driver.dispatched.load(), 0);
}

// A library whose driver calls do not go through its import table is refused
// with the reason, not run half simulated.
TEST(DeviceShimRouting, LibraryWithoutTheImportIsRefused) {
    qorhost::LoadError error;
    // A refusal is a null library with the reason in `error`. The test looks for the part that
    // names the import, so the rest of the message may change.
    const auto library = qorhost::AdapterLibrary::Load(qorhost::AdapterKind::Sensor,
                                                       QOR_NO_DRIVER_CALLS_DLL, &error);
    EXPECT_EQ(library, nullptr);
    EXPECT_NE(error.message.find("does not import DeviceIoControl"), std::string::npos)
        << error.message;
}

}  // namespace
