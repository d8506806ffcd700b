// Pass-through requests that the driver completes after the slot has started
// waiting, or that another thread cancels. Threads: labelled "threads".

#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using PassThroughAsync = EngineFixture;

// Every output starts with a value the slot has to change: status begins at 0x5678, so the later
// zero proves that it was written.
TEST_F(PassThroughAsync, WaitsForALaterCompletion) {
    ASSERT_EQ(Attach(), S_OK);
    driver.Answer(IOCTL_VENDOR_GETIDENTIFYTIME,
                  {.bytes = {1, 2, 3, 4, 5, 6}, .completion = Completion::Later});
    uint8_t send[2] = {};
    uint8_t receive[8] = {};
    SIZE_T received = 0;
    ULONG status = 0x5678;
    ASSERT_EQ(
        engine->ControlUnitPrivileged(&pipeline, IOCTL_VENDOR_GETIDENTIFYTIME, send, sizeof(send),
                                      receive, sizeof(receive), &received, &status),
        S_OK);
    // The count is the six bytes of the answer, not the eight bytes that the buffer could hold.
    EXPECT_EQ(received, 6u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Bytes(receive, receive + 6), (Bytes{1, 2, 3, 4, 5, 6}));

    // The same OVERLAPPED serves the next request, completed the same way.
    driver.Answer(IOCTL_VENDOR_GETIDENTIFYTIME,
                  {.error = ERROR_GEN_FAILURE, .completion = Completion::Later});
    // A result left over from the first request would show up here as S_OK, so the expected
    // failure also proves that the second wait is a real one.
    EXPECT_EQ(
        engine->ControlUnitPrivileged(&pipeline, IOCTL_VENDOR_GETIDENTIFYTIME, send, sizeof(send),
                                      receive, sizeof(receive), &received, &status),
        WINBIO_E_DEVICE_FAILURE);
    EXPECT_EQ(status, static_cast<ULONG>(ERROR_GEN_FAILURE));
    // The log prints the error in decimal, and ERROR_GEN_FAILURE is 31.
    EXPECT_TRUE(log.Has("EngineAdapterControlUnitPrivileged",
                        "GetIdentifyTime IoControl fail. LastErr:31"));
}

TEST_F(PassThroughAsync, CancelledRequestReportsTheAbort) {
    ASSERT_EQ(Attach(), S_OK);
    driver.Answer(IOCTL_VENDOR_DOWNLOADFW, {.completion = Completion::UntilCancelled});
    // The slot blocks the test thread until its request ends, so the cancellation has to come from
    // a second thread.
    std::thread canceller([this] {
        // Cancelling before the request is pending would find nothing to cancel and leave the slot
        // waiting.
        driver.WaitForPendingUntilCancelled();
        CancelIoEx(driver.Handle(), nullptr);
    });
    uint8_t firmware[64] = {};
    uint8_t receive[4] = {0xAA};
    SIZE_T received = 9;
    ULONG status = 0;
    const HRESULT hr = engine->ControlUnitPrivileged(&pipeline, IOCTL_VENDOR_DOWNLOADFW, firmware,
                                                     sizeof(firmware), receive, sizeof(receive),
                                                     &received, &status);
    // The join comes before the checks, since destroying a thread that is still joinable ends the
    // process.
    canceller.join();
    EXPECT_EQ(hr, WINBIO_E_CANCELED);
    EXPECT_EQ(status, static_cast<ULONG>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(received, 0u);
    EXPECT_TRUE(
        log.Has("EngineAdapterControlUnitPrivileged", "FwDownload IoControl fail. LastErr:995"));
}

}  // namespace
}  // namespace enginetest
