#include "foundation/driver_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "foundation/overlapped_state.h"
#include "scripted_device.h"
#include "wbf.h"

namespace {

using DriverRequest = ScriptedDeviceTest;

TEST_F(DriverRequest, SyncSucceedsOnlyWithTheMinimumAnswer) {
    struct Case {
        DWORD error;
        DWORD bytes;
        DWORD minimum;
        // Success needs both a driver success and enough bytes: 4 of 4 passes, 3 of 4 and 1579 of
        // 1580 fail, and 0 bytes pass when the minimum is 0.
        bool ok;
    };
    const Case cases[] = {
        {ERROR_SUCCESS, 20, 4, true},      {ERROR_SUCCESS, 4, 4, true},
        {ERROR_SUCCESS, 3, 4, false},      {ERROR_SUCCESS, 0, 0, true},
        {ERROR_GEN_FAILURE, 20, 4, false}, {ERROR_SUCCESS, 1579, 1580, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        driver.error = c.error;
        driver.bytes = c.bytes;
        uint8_t out[1580] = {};
        // A dirty start value proves that the count is written on failure too, where it must
        // become 0.
        DWORD returned = 0xDEAD;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(IssueSync(device, IOCTL_BIOMETRIC_GET_SENSOR_STATUS, nullptr, 0, out, sizeof(out),
                            &returned, c.minimum),
                  c.ok);
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(returned, 0u);
        } else {
            // A short answer still reports its real length, such as 3 with a minimum of 4,
            // although the call returns false.
            EXPECT_EQ(returned, c.bytes);
        }
    }
}

// The handle is opened for overlapped I/O: a synchronous request carries an
// OVERLAPPED and event of its own and waits for a pending answer.
TEST_F(DriverRequest, SyncWaitsForAPendingAnswerOnItsOwnOverlapped) {
    driver.pend = true;
    driver.bytes = 3;
    // The call below blocks this thread until the answer arrives, so another thread has to deliver
    // it.
    std::thread completer([this] {
        // The request may not have reached the driver yet; completing before it is pending would
        // pass a null pointer.
        while (driver.pending.load() == nullptr) {
            std::this_thread::yield();
        }
        driver.Complete(driver.pending.exchange(nullptr));
    });
    uint8_t out[20] = {};
    DWORD returned = 0;
    const bool ok = IssueSync(device, IOCTL_BIOMETRIC_GET_SENSOR_STATUS, nullptr, 0, out,
                              sizeof(out), &returned, 1);
    // Joined before any check, since a failing ASSERT returns early and destroying a joinable
    // thread terminates the process.
    completer.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(returned, 3u);
    // The last of the three answered bytes has reached the caller's buffer.
    EXPECT_EQ(out[2], 0xAB);
    ASSERT_EQ(driver.requests.size(), 1u);
    EXPECT_TRUE(driver.requests[0].Overlapped);
}

// A short answer is mapped with the last error: after a cancelled capture that
// would read as a cancellation.
TEST_F(DriverRequest, AShortAnswerLeavesNoStaleLastError) {
    driver.bytes = 3;
    uint8_t out[20] = {};
    // This value maps to WINBIO_E_CANCELED, so if it survived the short answer, the mapping below
    // would report a cancellation.
    SetLastError(ERROR_OPERATION_ABORTED);
    EXPECT_FALSE(IssueSync(device, IOCTL_BIOMETRIC_GET_SENSOR_STATUS, nullptr, 0, out, sizeof(out),
                           nullptr, 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(MapDriverFailure(GetLastError()), WINBIO_E_DEVICE_FAILURE);
}

TEST_F(DriverRequest, OverlappedPendingCountsBothStartedForms) {
    driver.bytes = 161;
    uint8_t out[161];
    // The driver finishes this one at once; the next stays pending. Both count as started and
    // return true.
    EXPECT_TRUE(IssueOverlappedPending(device, IOCTL_BIOMETRIC_CAPTURE_DATA, nullptr, 0, out,
                                       sizeof(out), &overlapped));

    driver.pend = true;
    EXPECT_TRUE(IssueOverlappedPending(device, IOCTL_BIOMETRIC_CAPTURE_DATA, nullptr, 0, out,
                                       sizeof(out), &overlapped));
    ASSERT_NE(driver.pending.load(), nullptr);
    // The pending request must end before the third call reuses the same overlapped.
    driver.Complete(driver.pending.exchange(nullptr));
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &transferred, TRUE));
    EXPECT_EQ(transferred, 161u);

    driver.pend = false;
    driver.error = ERROR_INVALID_PARAMETER;
    EXPECT_FALSE(IssueOverlappedPending(device, IOCTL_BIOMETRIC_CAPTURE_DATA, nullptr, 0, out,
                                        sizeof(out), &overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DriverRequest, OverlappedWaitReportsTheLastErrorAfterTheWait) {
    struct Case {
        bool pend;
        DWORD error;
        DWORD bytes;
    };
    const Case cases[] = {
        {false, ERROR_SUCCESS, 32},
        {true, ERROR_SUCCESS, 7},
        {true, ERROR_OPERATION_ABORTED, 0},
        {false, ERROR_GEN_FAILURE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        driver.pend = c.pend;
        driver.error = c.error;
        driver.bytes = c.bytes;
        std::thread completer;
        // A case that finishes at once never sets pending, so a completer started for it would
        // spin forever and the join would hang.
        if (c.pend) {
            completer = std::thread([this] {
                while (driver.pending.load() == nullptr) {
                    std::this_thread::yield();
                }
                driver.Complete(driver.pending.exchange(nullptr));
            });
        }
        uint8_t in[1] = {1};
        uint8_t out[32] = {};
        SIZE_T received = 0;
        ULONG status = 0xDEAD;
        // An error left behind by an earlier call must not show as this one's status.
        SetLastError(ERROR_INVALID_FUNCTION);
        const bool ok = IssueOverlappedWait(device, IOCTL_VENDOR_GETVERSION, in, sizeof(in), out,
                                            sizeof(out), &received, &overlapped, &status);
        // The thread object is empty in the cases that finish at once, and joining an empty one
        // throws.
        if (completer.joinable()) {
            completer.join();
        }
        EXPECT_EQ(ok, c.error == ERROR_SUCCESS);
        // The status is the request's own error: 995 for the aborted case, and 0 in place of
        // 0xDEAD on success.
        EXPECT_EQ(status, c.error);
        EXPECT_EQ(received, c.error == ERROR_SUCCESS ? c.bytes : 0u);
    }
}

// A warning given at once (ERROR_MORE_DATA: the answer filled the buffer) is
// delivered through the OVERLAPPED with its count, as a completion is: the
// caller gets the count, and the OVERLAPPED keeps what the system wrote.
TEST_F(DriverRequest, OverlappedWaitKeepsTheCountOfAWarningAtOnce) {
    driver.error = ERROR_MORE_DATA;
    driver.bytes = 16;
    uint8_t out[16] = {};
    SIZE_T received = 0;
    ULONG status = 0;
    EXPECT_FALSE(IssueOverlappedWait(device, IOCTL_VENDOR_GETVERSION, nullptr, 0, out, sizeof(out),
                                     &received, &overlapped, &status));
    EXPECT_EQ(status, static_cast<ULONG>(ERROR_MORE_DATA));
    EXPECT_EQ(received, 16u);
    EXPECT_EQ(overlapped.InternalHigh, 16u);
    EXPECT_EQ(overlapped.Internal, 0x80000005u) << "the delivered status stays";
}

// Every request waited for inside a call marks its OVERLAPPED so that no
// completion packet reaches a port the service may have bound the handle to;
// the capture, left for the service to wait on, does not. A caller's event
// comes back as it was.
TEST_F(DriverRequest, RequestsWaitedForQueueNoCompletionPacket) {
    driver.bytes = 4;
    uint8_t out[16] = {};
    const HANDLE event = overlapped.hEvent;
    ASSERT_TRUE(IssueSync(device, IOCTL_BIOMETRIC_GET_SENSOR_STATUS, nullptr, 0, out, sizeof(out)));
    SIZE_T received = 0;
    ULONG status = 0;
    ASSERT_TRUE(IssueOverlappedWait(device, IOCTL_VENDOR_GETVERSION, nullptr, 0, out, sizeof(out),
                                    &received, &overlapped, &status));
    EXPECT_EQ(overlapped.hEvent, event);
    ASSERT_TRUE(IssueOverlappedPending(device, IOCTL_BIOMETRIC_CAPTURE_DATA, nullptr, 0, out,
                                       sizeof(out), &overlapped));

    ASSERT_EQ(driver.requests.size(), 3u);
    EXPECT_FALSE(driver.requests[0].QueuesCompletionPacket);
    EXPECT_FALSE(driver.requests[1].QueuesCompletionPacket);
    EXPECT_TRUE(driver.requests[2].QueuesCompletionPacket);
}

// An event set by someone else ends GetOverlappedResult's wait while the
// request still runs; the answer taken must be the driver's, not the empty
// buffer of a request still pending.
TEST_F(DriverRequest, OverlappedWaitWaitsPastAnEventSetBySomeoneElse) {
    driver.pend = true;
    driver.bytes = 7;
    const HANDLE event = overlapped.hEvent;
    std::thread completer([this, event] {
        while (driver.pending.load() == nullptr) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(SetEvent(event));
        // Completes once the waiter has reset the event (or after a while, if
        // it takes the stray signal for the completion).
        for (int tries = 0; tries < 10000; ++tries) {
            if (WaitForSingleObject(event, 0) == WAIT_TIMEOUT) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        driver.Complete(driver.pending.exchange(nullptr));
    });
    uint8_t out[32] = {};
    SIZE_T received = 0;
    ULONG status = 0xDEAD;
    const bool ok = IssueOverlappedWait(device, IOCTL_VENDOR_GETVERSION, nullptr, 0, out,
                                        sizeof(out), &received, &overlapped, &status);
    completer.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(received, 7u);
    EXPECT_EQ(out[6], 0xAB);
    EXPECT_FALSE(IsRequestOutstanding(overlapped));
}

// Collects what reaches the logger.
class RecordingResponder : public IResponder {
  public:
    explicit RecordingResponder(std::vector<std::string>* lines) : m_lines(lines) {}
    void OnLog(int32_t level, const char* function, int32_t line, const char* message) override {
        m_lines->push_back(std::to_string(level) + " " + function + "@" + std::to_string(line) +
                           " " + message);
    }

  private:
    // Borrowed, not owned: the vector must live as long as this sink, which is why the test passes
    // a static one.
    std::vector<std::string>* m_lines;
};

TEST(DriverFailureReport, LogsTheRequestWordAndMapsTheLastError) {
    static std::vector<std::string> lines;  // the logger owns the sink for the process
    ASSERT_TRUE(CMsg::GetInstance()->AddResponder(new RecordingResponder(&lines)));
    struct Case {
        DWORD lastError;
        HRESULT expected;
        const char* line;
    };
    const Case cases[] = {
        {ERROR_CANCELLED, WINBIO_E_CANCELED,
         "0 SensorAdapterReset@42 Reset IoControl fail. LastErr:1223"},
        {ERROR_GEN_FAILURE, WINBIO_E_DEVICE_FAILURE,
         "0 SensorAdapterReset@42 Reset IoControl fail. LastErr:31"},
    };
    for (const Case& c : cases) {
        // The sink stays registered and keeps appending, so each case starts from an empty list to
        // find exactly one line.
        lines.clear();
        // The last error is the hidden input of the call below, which takes no error argument.
        // ERROR_CANCELLED shows up in the text as 1223.
        SetLastError(c.lastError);
        EXPECT_EQ(ReportDriverFailure("SensorAdapterReset", 42, "Reset"), c.expected);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
        EXPECT_EQ(GetLastError(), c.lastError) << "the log must not change the last error";
    }
}

}  // namespace
