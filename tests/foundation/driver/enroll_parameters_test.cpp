/*
 * Tests reading the enroll parameters from the chip: a full three-byte answer is taken over, and
 * anything else yields defaults plus a verdict. That verdict separates a driver that does not
 * support the request from a failed one, and the last error stays available to the caller.
 */
#include "foundation/enroll_parameters.h"

#include <gtest/gtest.h>

#include "foundation/ioctl_codes.h"
#include "scripted_device.h"

namespace {

using EnrollParametersRead = ScriptedDeviceTest;

TEST_F(EnrollParametersRead, TakesTheChipsAnswer) {
    driver.bytes = 3;
    // One fill value serves all three answer bytes, so the flag arrives as 7 and must still read
    // as true.
    driver.fill = 7;  // enroll count 7, 7 slots, flag set
    EnrollParameters parameters{};
    EXPECT_EQ(ReadEnrollParameters(device, parameters), EnrollParametersAnswer::Known);
    EXPECT_EQ(parameters.enrollCount, 7);
    EXPECT_EQ(parameters.fingers, 7);
    EXPECT_TRUE(parameters.hostUuid);
    ASSERT_EQ(driver.codes.size(), 1u);
    EXPECT_EQ(driver.codes[0], IOCTL_VENDOR_GETENROLLNUM);
    EXPECT_EQ(driver.requests[0].InputBufferLength, 0u);
    EXPECT_EQ(driver.requests[0].OutputBufferLength, 3u);
}

// Only a driver that does not know the request is run with the defaults; any
// other failure, a short answer included, is no answer at all.
TEST_F(EnrollParametersRead, AFailedRequestLeavesTheDefaultsAndItsError) {
    const struct {
        DWORD error;
        // The error rows keep the full 3 bytes, so the error alone decides; the last row succeeds
        // but is one byte short.
        DWORD bytes;
        EnrollParametersAnswer answer;
    } cases[] = {
        {ERROR_INVALID_FUNCTION, 3, EnrollParametersAnswer::Unsupported},
        {ERROR_NOT_SUPPORTED, 3, EnrollParametersAnswer::Unsupported},
        {ERROR_INVALID_PARAMETER, 3, EnrollParametersAnswer::Failed},
        {ERROR_BUSY, 3, EnrollParametersAnswer::Failed},
        {ERROR_OPERATION_ABORTED, 3, EnrollParametersAnswer::Failed},
        {ERROR_SUCCESS, 2, EnrollParametersAnswer::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "error " << c.error << ", " << c.bytes << " bytes");
        driver.error = c.error;
        driver.bytes = c.bytes;
        driver.fill = 7;
        // Start values unlike the defaults prove that the failed read itself writes 13, 10 and
        // false.
        EnrollParameters parameters{99, 99, true};
        EXPECT_EQ(ReadEnrollParameters(device, parameters), c.answer);
        EXPECT_EQ(parameters.enrollCount, 13);
        EXPECT_EQ(parameters.fingers, 10);
        EXPECT_FALSE(parameters.hostUuid);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
