// Cancel from another thread while the service's thread waits for the capture,
// and privileged requests that pend in the driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/ioctl_codes.h"
#include "sim_pipeline.h"

namespace {

using CancelFromAnotherThread = SimPipelineTest;

// Two threads share one pipeline here: the test's thread starts a capture and blocks in
// FinishCapture, while a second thread waits until the request is pending and then calls Cancel.
// FinishCapture can return only because of that Cancel, as nothing in the test supplies a finger.
TEST_F(CancelFromAnotherThread, EndsTheWaitingCaptureWithCanceled) {
    LPOVERLAPPED overlapped = nullptr;
    ASSERT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_IDENTIFY, &overlapped), S_OK);
    // If the pending capture never shows up, Cancel is not called and this stays E_FAIL, so the
    // S_OK check below fails.
    std::atomic<HRESULT> cancelled{E_FAIL};
    std::thread canceller([&] {
        // Cancel only once the capture is really outstanding in the driver.
        if (sim().WaitForPendingCapture(kHangGuard)) {
            cancelled = t().Cancel(pipeline.get());
        }
    });

    // The service's thread blocks here until the capture ends.
    WINBIO_REJECT_DETAIL reject = 0xA5;
    const HRESULT finished = t().FinishCapture(pipeline.get(), &reject);
    // The lambda holds references to this test's locals, so the thread must end before they are
    // read or destroyed.
    canceller.join();

    EXPECT_EQ(cancelled.load(), S_OK);
    EXPECT_EQ(finished, WINBIO_E_CANCELED);
    // The 0xA5 start value proves that FinishCapture wrote the zero: a cancelled capture carries
    // no reject detail.
    EXPECT_EQ(reject, 0u);
    // The pipeline captures normally afterwards.
    EXPECT_EQ(CaptureFinger(reject), S_OK);
}

TEST_F(CancelFromAnotherThread, AfterTheCaptureCompletedChangesNothing) {
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(CaptureFinger(reject), S_OK);
    std::thread canceller([&] { EXPECT_EQ(t().Cancel(pipeline.get()), S_OK); });
    canceller.join();
    // The push still succeeds, so the late Cancel did not discard the completed capture.
    EXPECT_EQ(t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_IDENTIFY, 0, &reject), S_OK);
}

using PendingForwardedRequest = SimPipelineTest;

TEST_F(PendingForwardedRequest, IsWaitedForAndReportsSuccess) {
    // The outputs are checked as soon as the call returns, so it must have waited out the delay.
    sim().CompleteLater(IOCTL_VENDOR_GETVERSION, std::chrono::milliseconds(20));
    UCHAR send[1] = {0};
    UCHAR version[32];
    SIZE_T received = 0;
    ULONG status = 0xA5;
    EXPECT_EQ(t().ControlUnitPrivileged(pipeline.get(), IOCTL_VENDOR_GETVERSION, send, 1, version,
                                        sizeof(version), &received, &status),
              S_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(received, 32u);
    EXPECT_STREQ(reinterpret_cast<const char*>(version), sim().Config().version.c_str());
}

TEST_F(PendingForwardedRequest, ThatFailsLaterReportsItsError) {
    // The two settings combine: the request first pends, then ends with this error. The caller
    // gets the mapped HRESULT, while the raw Win32 code arrives in the status.
    sim().FailNext(IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, ERROR_OPERATION_ABORTED);
    sim().CompleteLater(IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, std::chrono::milliseconds(20));
    UCHAR send[4] = {1, 2, 3, 4};
    UCHAR receive[4] = {};
    SIZE_T received = 0;
    ULONG status = 0;
    EXPECT_EQ(t().ControlUnitPrivileged(pipeline.get(), IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, send,
                                        sizeof(send), receive, sizeof(receive), &received, &status),
              WINBIO_E_CANCELED);
    EXPECT_EQ(status, static_cast<ULONG>(ERROR_OPERATION_ABORTED));
}

}  // namespace
