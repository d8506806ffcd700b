// One capture at a time: while the driver holds a capture, the buffer, the
// OVERLAPPED and the purpose belong to it. A second StartCapture or a
// forwarded request is refused with WINBIO_E_DEVICE_BUSY, and the capture is
// still ended before Detach frees what the driver writes into (the
// address sanitizer sees any write after that).
#include <gtest/gtest.h>

#include "scripted_capture.h"

namespace {

class CaptureBusy : public ScriptedCaptureTest {
  protected:
    void SetUp() override {
        driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Hold());
        driver.Answer(IOCTL_VENDOR_GETVERSION, DriverReply::Ok(std::vector<uint8_t>(32, 7)));
        ASSERT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_ENROLL, &first), S_OK);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(driver.HeldCount(), 1u);
    }

    // The held capture completes with a good answer; FinishCapture must see it.
    void ExpectTheFirstCaptureIntact() {
        EXPECT_EQ(WaitForSingleObject(first->hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the capture's OVERLAPPED was disturbed";
        ASSERT_TRUE(driver.CompleteHeld(DriverReply::Ok(CaptureAnswer({0x42}))));
        WINBIO_REJECT_DETAIL reject = 0xA5;
        // An enrollment capture asks for template room: its purpose was kept.
        EXPECT_EQ(t().FinishCapture(pipeline.get(), &reject), S_OK);
        EXPECT_EQ(driver.Count(IOCTL_VENDOR_ISFULLTEMPLATERECORD), 1u);
        PWINBIO_BIR sample = nullptr;
        SIZE_T size = 0;
        ASSERT_EQ(t().ExportSensorData(pipeline.get(), &sample, &size), S_OK);
        EXPECT_EQ(size, 137u);
    }

    LPOVERLAPPED first = nullptr;
};

TEST_F(CaptureBusy, ASecondStartCaptureIsRefusedAndTouchesNothing) {
    LPOVERLAPPED second = first;  // cleared on refusal
    EXPECT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &second),
              WINBIO_E_DEVICE_BUSY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(driver.Count(IOCTL_BIOMETRIC_CAPTURE_DATA), 1u);
    ExpectTheFirstCaptureIntact();
}

TEST_F(CaptureBusy, DetachAfterARefusedSecondStartEndsTheHeldCapture) {
    LPOVERLAPPED second = nullptr;
    EXPECT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &second),
              WINBIO_E_DEVICE_BUSY);
    ASSERT_EQ(t().Detach(pipeline.get()), S_OK);
    // Detach cancelled and waited for the capture: the driver holds nothing
    // that could still be written into the freed buffer or OVERLAPPED.
    EXPECT_EQ(driver.HeldCount(), 0u);
    EXPECT_FALSE(driver.CompleteHeld(DriverReply::Ok(CaptureAnswer({}))));
}

TEST_F(CaptureBusy, AForwardedRequestDuringACaptureIsRefused) {
    UCHAR send[1] = {1};
    UCHAR receive[32] = {0xEE};
    SIZE_T received = 5;
    ULONG status = 5;
    EXPECT_EQ(t().ControlUnitPrivileged(pipeline.get(), IOCTL_VENDOR_GETVERSION, send, sizeof(send),
                                        receive, sizeof(receive), &received, &status),
              WINBIO_E_DEVICE_BUSY);
    EXPECT_EQ(driver.Count(IOCTL_VENDOR_GETVERSION), 0u);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(status, 0u);
    ExpectTheFirstCaptureIntact();

    // Once the capture is collected the request goes through.
    EXPECT_EQ(t().ControlUnitPrivileged(pipeline.get(), IOCTL_VENDOR_GETVERSION, send, sizeof(send),
                                        receive, sizeof(receive), &received, &status),
              S_OK);
    EXPECT_EQ(received, 32u);
}

}  // namespace
