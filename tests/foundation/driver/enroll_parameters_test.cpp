#include "foundation/enroll_parameters.h"

#include <gtest/gtest.h>

#include "foundation/ioctl_codes.h"
#include "scripted_device.h"

namespace {

using EnrollParametersRead = ScriptedDeviceTest;

TEST_F(EnrollParametersRead, TakesTheChipsAnswer) {
    driver.bytes = 3;
    driver.fill = 7;  // enroll count 7, 7 slots, flag set
    EnrollParameters parameters{};
    EXPECT_TRUE(ReadEnrollParameters(device, parameters));
    EXPECT_EQ(parameters.enrollCount, 7);
    EXPECT_EQ(parameters.fingers, 7);
    EXPECT_TRUE(parameters.hostUuid);
    ASSERT_EQ(driver.codes.size(), 1u);
    EXPECT_EQ(driver.codes[0], IOCTL_VENDOR_GETENROLLNUM);
    EXPECT_EQ(driver.requests[0].InputBufferLength, 0u);
    EXPECT_EQ(driver.requests[0].OutputBufferLength, 3u);
}

TEST_F(EnrollParametersRead, ARefusingDriverLeavesTheDefaultsAndItsError) {
    driver.error = ERROR_INVALID_FUNCTION;
    driver.bytes = 3;
    EnrollParameters parameters{99, 99, true};
    EXPECT_FALSE(ReadEnrollParameters(device, parameters));
    EXPECT_EQ(parameters.enrollCount, 13);
    EXPECT_EQ(parameters.fingers, 10);
    EXPECT_FALSE(parameters.hostUuid);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
}

}  // namespace
