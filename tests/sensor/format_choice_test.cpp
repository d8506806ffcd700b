// The sample format of the first capture after Attach: the engine's preference
// when the sensor lists it, ANSI 381 otherwise; entries the attributes answer
// cannot hold are never read.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include "foundation/messages.h"
#include "scripted_capture.h"
#include "sensor_log.h"

namespace {

constexpr WINBIO_REGISTERED_FORMAT kAnsi381 = {WINBIO_ANSI_381_FORMAT_OWNER,
                                               WINBIO_ANSI_381_FORMAT_TYPE};
// Deliberately different from ANSI 381 in both owner and type, so the sent bytes show which of the
// two was chosen.
constexpr WINBIO_REGISTERED_FORMAT kVendorOwn = {0x1234, 0x5678};
// What a read of a second SupportedFormat entry would find: the bytes that follow
// the 1580-byte answer in the context (its size field, 1580 = 0x062C).
constexpr WINBIO_REGISTERED_FORMAT kPastTheAnswer = {0x062C, 0x0000};

// `listed` fills the one format slot the answer really has, while `entries` is the count it
// claims. The two are separate so that a case can claim more or fewer entries than are present.
struct FormatCase {
    const char* name;
    WINBIO_REGISTERED_FORMAT preferred;
    WINBIO_REGISTERED_FORMAT listed;
    DWORD entries;
    WINBIO_REGISTERED_FORMAT sent;
};

// Test names carry the case name, not its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// A match needs owner and type: {0x1234, 0x0001} against {0x1234, 0x5678} falls back to ANSI 381.
// With a count of 0 the slot is ignored even though it holds the preference. With a count of 2, a
// read past the answer would find `kPastTheAnswer`, take it for a match and send it, so ANSI 381
// proves that the read did not happen. A count of 0xFFFFFFFF must still find the one real entry.
const FormatCase kFormatCases[] = {
    {"ListedPreferenceKept", kVendorOwn, kVendorOwn, 1, kVendorOwn},
    {"UnlistedBecomesAnsi381", kVendorOwn, kAnsi381, 1, kAnsi381},
    {"EmptyListBecomesAnsi381", kVendorOwn, kVendorOwn, 0, kAnsi381},
    {"OwnerAloneIsNoMatch", {0x1234, 0x0001}, kVendorOwn, 1, kAnsi381},
    {"EntriesBeyondTheAnswerUnread", kPastTheAnswer, kAnsi381, 2, kAnsi381},
    {"HugeEntryCountReadsOne", kVendorOwn, kVendorOwn, 0xFFFFFFFFu, kVendorOwn},
};

class FormatChoice : public ScriptedCaptureTest,
                     public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatChoice, SendsTheChosenFormatWithTheEnginesVendorFormat) {
    const FormatCase& c = GetParam();
    // Engine and driver have to be set up before the first capture, because that is when the
    // format is chosen.
    engine.preferredFormat = c.preferred;
    driver.Answer(IOCTL_BIOMETRIC_GET_ATTRIBUTES,
                  DriverReply::Ok(AttributesAnswer(c.listed, c.entries)));
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({}), reject), S_OK);

    const std::vector<RecordedRequest> sent = driver.Requests(IOCTL_BIOMETRIC_CAPTURE_DATA);
    ASSERT_EQ(sent.size(), 1u);
    // The whole parameter block is compared, so the purpose and the engine's vendor format are
    // checked along with the chosen format.
    EXPECT_EQ(sent[0].input, BytesOf(MakeCaptureParameters(WINBIO_PURPOSE_IDENTIFY, c.sent,
                                                           engine.preferredVendorFormat)));
}

INSTANTIATE_TEST_SUITE_P(Preferences, FormatChoice, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

using FormatChoiceFailure = ScriptedCaptureTest;

// The failed query must leave nothing remembered: the second capture asks the engine again and
// uses the new reply.
TEST_F(FormatChoiceFailure, AFailedPreferenceIsAskedAgainNextTime) {
    const SensorLogReader log;
    engine.preferredResult = WINBIO_E_UNSUPPORTED_DATA_FORMAT;
    LPOVERLAPPED overlapped = nullptr;
    EXPECT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped),
              WINBIO_E_UNSUPPORTED_DATA_FORMAT);
    EXPECT_EQ(overlapped, nullptr);
    // The engine is asked before the sensor, so its refusal ends StartCapture before any request
    // reaches the driver.
    EXPECT_TRUE(driver.Requests().empty());
    const std::vector<std::string> messages = log.Messages("SensorAdapterStartCapture");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "SensorAdapterGetAttributes Fail"),
              messages.end());

    engine.preferredResult = S_OK;
    engine.preferredFormat = kVendorOwn;
    driver.Answer(IOCTL_BIOMETRIC_GET_ATTRIBUTES, DriverReply::Ok(AttributesAnswer(kVendorOwn)));
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({}), reject), S_OK);
    // One call for the failed attempt and one for the retry.
    EXPECT_EQ(engine.preferredCalls, 2);
    // Byte 6 is the low byte of the format owner, after the 4-byte size, the purpose and one byte
    // of padding. The owner 0x1234 is stored little-endian, which puts 0x34 first.
    EXPECT_EQ(driver.Requests(IOCTL_BIOMETRIC_CAPTURE_DATA)[0].input[6], 0x34);
}

// Unlike a failed preference, failed attributes are not asked for again. The preference obtained
// before the failure is kept, and the next capture sends it although the sensor never confirmed
// it.
TEST_F(FormatChoiceFailure, AfterFailedAttributesTheEnginesFormatIsUsedUnasked) {
    engine.preferredFormat = kVendorOwn;
    driver.Answer(IOCTL_BIOMETRIC_GET_ATTRIBUTES, DriverReply::Fail(ERROR_GEN_FAILURE));
    LPOVERLAPPED overlapped = nullptr;
    EXPECT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped),
              WINBIO_E_DEVICE_FAILURE);

    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({}), reject), S_OK);
    // Both counts stay at one after two StartCapture calls: the second neither asks the engine nor
    // repeats the attributes request.
    EXPECT_EQ(engine.preferredCalls, 1);
    EXPECT_EQ(driver.Count(IOCTL_BIOMETRIC_GET_ATTRIBUTES), 1u);
    EXPECT_EQ(driver.Requests(IOCTL_BIOMETRIC_CAPTURE_DATA)[0].input,
              BytesOf(MakeCaptureParameters(WINBIO_PURPOSE_IDENTIFY, kVendorOwn,
                                            engine.preferredVendorFormat)));
}

// The request itself succeeds here; the refusal is in the answer's own result field, which has to
// be checked separately from the driver's status.
TEST_F(FormatChoiceFailure, AttributesRefusedByTheSensorFailTheCapture) {
    driver.Answer(IOCTL_BIOMETRIC_GET_ATTRIBUTES,
                  DriverReply::Ok(AttributesAnswer(kAnsi381, 1, WINBIO_E_DEVICE_FAILURE)));
    LPOVERLAPPED overlapped = nullptr;
    EXPECT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped),
              WINBIO_E_DEVICE_FAILURE);
    EXPECT_EQ(driver.Count(IOCTL_BIOMETRIC_CAPTURE_DATA), 0u);
}

// The driver reports 1579 bytes, one short of the full answer, and that alone makes it unusable.
// The stale last error would map to WINBIO_E_CANCELED if it were consulted, so the expected device
// failure shows that it is not.
TEST_F(FormatChoiceFailure, ShortAttributesCountAsFailed) {
    driver.Answer(IOCTL_BIOMETRIC_GET_ATTRIBUTES,
                  DriverReply::Reporting(AttributesAnswer(kAnsi381), 1579));
    // What a cancelled capture leaves behind; a short answer is not mapped with it.
    SetLastError(ERROR_OPERATION_ABORTED);
    LPOVERLAPPED overlapped = nullptr;
    EXPECT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped),
              WINBIO_E_DEVICE_FAILURE);
    const std::vector<RecordedRequest> sent = driver.Requests(IOCTL_BIOMETRIC_GET_ATTRIBUTES);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].outputSize, 1580u);
    EXPECT_TRUE(sent[0].overlapped);  // an OVERLAPPED of its own, waited for
}

// Two gaps give two results: no engine interface at all is E_POINTER, an interface without
// QueryPreferredFormat is E_NOTIMPL. Neither may send anything to the driver.
TEST_F(FormatChoiceFailure, WithoutAnEngineNoFormatCanBeChosen) {
    pipeline->EngineInterface = nullptr;
    LPOVERLAPPED overlapped = nullptr;
    EXPECT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped), E_POINTER);
    // A copy, so that removing one function does not alter the table of the test engine.
    WINBIO_ENGINE_INTERFACE partial = *engine.Table();
    partial.QueryPreferredFormat = nullptr;
    pipeline->EngineInterface = &partial;
    EXPECT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped), E_NOTIMPL);
    EXPECT_TRUE(driver.Requests().empty());
}

}  // namespace
