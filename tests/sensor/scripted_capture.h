// A pipeline over the scripted driver with a test engine, and a helper that
// runs one capture with a given answer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "driver_answers.h"
#include "foundation/ioctl_codes.h"
#include "loaded_adapter.h"
#include "scripted_driver.h"
#include "test_engine.h"

class ScriptedCaptureTest : public ::testing::Test {
  protected:
    ScriptedCaptureTest() {
        driver.Answer(IOCTL_BIOMETRIC_GET_ATTRIBUTES,
                      DriverReply::Ok(AttributesAnswer(
                          {WINBIO_ANSI_381_FORMAT_OWNER, WINBIO_ANSI_381_FORMAT_TYPE})));
        driver.Answer(IOCTL_VENDOR_ISFULLTEMPLATERECORD, DriverReply::Ok(std::vector<uint8_t>{1}));
    }

    const WINBIO_SENSOR_INTERFACE& t() const { return pipeline.table(); }

    // StartCapture with the driver completing the request at once with `answer`,
    // then FinishCapture.
    HRESULT Capture(const std::vector<uint8_t>& answer, WINBIO_REJECT_DETAIL& reject,
                    WINBIO_BIR_PURPOSE purpose = WINBIO_PURPOSE_IDENTIFY) {
        driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Ok(answer));
        LPOVERLAPPED overlapped = nullptr;
        const HRESULT started = t().StartCapture(pipeline.get(), purpose, &overlapped);
        EXPECT_EQ(started, S_OK);
        if (started != S_OK) {
            return started;
        }
        reject = 0xA5A5A5A5u;
        return t().FinishCapture(pipeline.get(), &reject);
    }

    ScriptedDriver driver;
    TestEngine engine;
    TestPipeline pipeline{driver.Handle(), engine.Table()};
};
