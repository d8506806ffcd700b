// A request the driver fails at once (a removed device, a crashed driver host,
// any error completed without pending) is never seen as outstanding: the
// system leaves STATUS_PENDING in the OVERLAPPED and never signals its event,
// so an adapter that took it for a running request would refuse every later
// capture as busy and wait forever in Detach or Deactivate.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "finishes_within.h"
#include "scripted_capture.h"

namespace {

using namespace std::chrono_literals;

constexpr DWORD kImmediateErrors[] = {ERROR_NOT_SUPPORTED, ERROR_GEN_FAILURE,
                                      ERROR_DEVICE_NOT_CONNECTED, ERROR_OPERATION_ABORTED};

struct FailingRequest {
    const char* name;
    DWORD code;
    std::function<HRESULT(const WINBIO_SENSOR_INTERFACE&, PWINBIO_PIPELINE)> run;
};

HRESULT Forward(const WINBIO_SENSOR_INTERFACE& t, PWINBIO_PIPELINE pipeline) {
    UCHAR send[1] = {1};
    UCHAR receive[32] = {};
    SIZE_T received = 0;
    ULONG status = 0;
    return t.ControlUnitPrivileged(pipeline, IOCTL_VENDOR_GETVERSION, send, sizeof(send), receive,
                                   sizeof(receive), &received, &status);
}

HRESULT Start(const WINBIO_SENSOR_INTERFACE& t, PWINBIO_PIPELINE pipeline) {
    LPOVERLAPPED overlapped = nullptr;
    return t.StartCapture(pipeline, WINBIO_PURPOSE_IDENTIFY, &overlapped);
}

const FailingRequest kRequests[] = {
    {"ControlUnitPrivileged", IOCTL_VENDOR_GETVERSION, Forward},
    {"StartCapture", IOCTL_BIOMETRIC_CAPTURE_DATA, Start},
};

class FailedAtOnce : public ScriptedCaptureTest {
  protected:
    // Fails `request` at once with `error`, then expects the sensor to be free.
    void FailThenExpectFree(const FailingRequest& request, DWORD error) {
        driver.Answer(request.code, DriverReply::Fail(error));
        EXPECT_EQ(request.run(t(), pipeline.get()), MapDriverFailure(error));

        driver.Answer(IOCTL_VENDOR_GETVERSION, DriverReply::Ok(std::vector<uint8_t>(32, 7)));
        const size_t forwardsBefore = driver.Count(IOCTL_VENDOR_GETVERSION);
        EXPECT_EQ(Forward(t(), pipeline.get()), S_OK);
        EXPECT_EQ(driver.Count(IOCTL_VENDOR_GETVERSION), forwardsBefore + 1);

        const size_t capturesBefore = driver.Count(IOCTL_BIOMETRIC_CAPTURE_DATA);
        WINBIO_REJECT_DETAIL reject = 0;
        EXPECT_EQ(Capture(CaptureAnswer({0x42}), reject), S_OK);
        EXPECT_EQ(driver.Count(IOCTL_BIOMETRIC_CAPTURE_DATA), capturesBefore + 1)
            << "the capture reached the device";
    }

    static HRESULT MapDriverFailure(DWORD error) {
        return error == ERROR_OPERATION_ABORTED ? WINBIO_E_CANCELED : WINBIO_E_DEVICE_FAILURE;
    }
};

TEST_F(FailedAtOnce, LeavesTheSensorFreeAndDetachReturns) {
    for (const FailingRequest& request : kRequests) {
        for (const DWORD error : kImmediateErrors) {
            SCOPED_TRACE(std::string(request.name) + " failed with " + std::to_string(error));
            FinishesWithin(10s, request.name, [&] {
                FailThenExpectFree(request, error);
                // A failure is the last request before Deactivate and Detach.
                driver.Answer(request.code, DriverReply::Fail(error));
                request.run(t(), pipeline.get());
                EXPECT_EQ(t().Deactivate(pipeline.get()), S_OK);
                EXPECT_EQ(t().Activate(pipeline.get()), S_OK);
                request.run(t(), pipeline.get());
                EXPECT_EQ(t().Detach(pipeline.get()), S_OK);
                EXPECT_EQ(t().Attach(pipeline.get()), S_OK);
            });
        }
    }
}

// The service does not wait after a refused StartCapture, but a FinishCapture
// that comes anyway must not wait for a request the driver never took.
TEST_F(FailedAtOnce, FinishCaptureAfterAFailedStartReturnsWithoutData) {
    driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Fail(ERROR_GEN_FAILURE));
    FinishesWithin(10s, "FinishCapture", [&] {
        EXPECT_EQ(Start(t(), pipeline.get()), WINBIO_E_DEVICE_FAILURE);
        WINBIO_REJECT_DETAIL reject = 0xA5;
        EXPECT_EQ(t().FinishCapture(pipeline.get(), &reject), WINBIO_E_NO_CAPTURE_DATA);
    });
}

}  // namespace
