// QueryStatus and Reset against scripted answers: how much of an answer counts,
// and what is read from it.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include "driver_answers.h"
#include "foundation/ioctl_codes.h"
#include "loaded_adapter.h"
#include "scripted_driver.h"

namespace {

struct StatusCase {
    const char* name;
    DWORD bytesReturned;  // the driver always writes all 20 bytes
    HRESULT expected;
    WINBIO_SENSOR_STATUS status;
};

// Test names carry the case name, not its bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class QueryStatusAnswers : public ::testing::TestWithParam<StatusCase> {};

TEST_P(QueryStatusAnswers, ReadsTheStatusOnlyWhenDelivered) {
    const StatusCase& c = GetParam();
    ScriptedDriver driver;
    WINBIO_DIAGNOSTICS answer{};
    answer.PayloadSize = sizeof(answer);
    answer.WinBioHresult = WINBIO_E_DEVICE_FAILURE;  // never examined
    answer.SensorStatus = WINBIO_SENSOR_READY;
    driver.Answer(IOCTL_BIOMETRIC_GET_SENSOR_STATUS,
                  DriverReply::Reporting(BytesOf(answer), c.bytesReturned));
    TestPipeline pipeline(driver.Handle());
    WINBIO_SENSOR_STATUS status = 0xA5A5A5A5u;

    // What a cancelled capture leaves behind; a short answer is not mapped with it.
    SetLastError(ERROR_OPERATION_ABORTED);
    EXPECT_EQ(pipeline.table().QueryStatus(pipeline.get(), &status), c.expected);
    EXPECT_EQ(status, c.status);

    const std::vector<RecordedRequest> sent = driver.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, IOCTL_BIOMETRIC_GET_SENSOR_STATUS);
    EXPECT_TRUE(sent[0].input.empty());
    EXPECT_EQ(sent[0].outputSize, 20u);
    EXPECT_TRUE(sent[0].overlapped);  // an OVERLAPPED of its own, waited for
}

INSTANTIATE_TEST_SUITE_P(Sizes, QueryStatusAnswers,
                         ::testing::Values(StatusCase{"Full", 20, S_OK, WINBIO_SENSOR_READY},
                                           StatusCase{"UpToStatus", 12, S_OK, WINBIO_SENSOR_READY},
                                           StatusCase{"StatusCutShort", 11, S_OK, 0},
                                           StatusCase{"FourBytes", 4, S_OK, 0},
                                           StatusCase{"ThreeBytes", 3, WINBIO_E_DEVICE_FAILURE, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResetCase {
    const char* name;
    HRESULT driverResult;
    DWORD bytesReturned;
    HRESULT expected;
};

// Test names carry the case name, not its bytes.
void PrintTo(const ResetCase& c, std::ostream* os) {
    *os << c.name;
}

class ResetAnswers : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetAnswers, ReturnsTheDriversResultUnchanged) {
    const ResetCase& c = GetParam();
    ScriptedDriver driver;
    WINBIO_BLANK_PAYLOAD answer{sizeof(WINBIO_BLANK_PAYLOAD), c.driverResult};
    driver.Answer(IOCTL_BIOMETRIC_RESET, DriverReply::Reporting(BytesOf(answer), c.bytesReturned));
    TestPipeline pipeline(driver.Handle());

    // What a cancelled capture leaves behind; a short answer is not mapped with it.
    SetLastError(ERROR_OPERATION_ABORTED);
    EXPECT_EQ(static_cast<uint32_t>(pipeline.table().Reset(pipeline.get())),
              static_cast<uint32_t>(c.expected));

    const std::vector<RecordedRequest> sent = driver.Requests(IOCTL_BIOMETRIC_RESET);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].outputSize, 8u);
    EXPECT_TRUE(std::all_of(sent[0].outputBefore.begin(), sent[0].outputBefore.end(),
                            [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResetAnswers,
    ::testing::Values(ResetCase{"Success", S_OK, 8, S_OK},
                      ResetCase{"DriverFailure", WINBIO_E_DEVICE_FAILURE, 8,
                                WINBIO_E_DEVICE_FAILURE},
                      ResetCase{"PositiveCode", WINBIO_I_MORE_DATA, 8, WINBIO_I_MORE_DATA},
                      ResetCase{"ShortAnswer", S_OK, 7, WINBIO_E_DEVICE_FAILURE}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
