// How FinishCapture, PushDataToEngine and ExportSensorData read a capture
// answer: the status byte at a place the driver sets, and the sample size the
// driver reports, both only within the 161-byte buffer.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

#include "scripted_capture.h"

namespace {

struct CaptureStatusCase {
    const char* name;
    CaptureSpec answer;
    HRESULT finish;  // FinishCapture's result (reject detail 7 unless S_OK)
    HRESULT push;    // PushDataToEngine's result; the engine is called only for S_OK
};

// Test names carry the case name, not its bytes.
void PrintTo(const CaptureStatusCase& c, std::ostream* os) {
    *os << c.name;
}

const CaptureStatusCase kStatusCases[] = {
    {"StatusZero", {0}, S_OK, S_OK},
    {"StatusFive", {5}, S_OK, S_OK},
    {"StatusBad", {1}, WINBIO_E_BAD_CAPTURE, WINBIO_E_BAD_CAPTURE},
    {"StatusNoData", {0xFF}, WINBIO_E_NO_CAPTURE_DATA, WINBIO_E_BAD_CAPTURE},
    // Status in the buffer's last byte (20 + 84 + 56 = 160).
    {"StatusInLastByte", {0, 84}, S_OK, S_OK},
    // One past the buffer: never read, no capture data.
    {"StatusPastTheBuffer", {0, 85}, WINBIO_E_NO_CAPTURE_DATA, WINBIO_E_BAD_CAPTURE},
    // An offset that wraps to byte 4 in 32-bit arithmetic (a zero there would pass).
    {"StatusOffsetWraps", {0, 0xFFFFFFC8u}, WINBIO_E_NO_CAPTURE_DATA, WINBIO_E_BAD_CAPTURE},
};

class CaptureStatus : public ScriptedCaptureTest,
                      public ::testing::WithParamInterface<CaptureStatusCase> {};

TEST_P(CaptureStatus, DecidesTheCaptureAndWhatReachesTheEngine) {
    const CaptureStatusCase& c = GetParam();
    WINBIO_REJECT_DETAIL reject = 0;
    const HRESULT finish = Capture(CaptureAnswer(c.answer), reject);
    EXPECT_EQ(static_cast<uint32_t>(finish), static_cast<uint32_t>(c.finish));
    EXPECT_EQ(reject, c.finish == S_OK ? 0u : static_cast<ULONG>(WINBIO_FP_POOR_QUALITY));

    WINBIO_REJECT_DETAIL pushReject = 0xA5;
    const HRESULT push = t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_IDENTIFY,
                                              WINBIO_DATA_FLAG_RAW, &pushReject);
    EXPECT_EQ(static_cast<uint32_t>(push), static_cast<uint32_t>(c.push));
    EXPECT_EQ(pushReject, c.push == S_OK ? 0u : static_cast<ULONG>(WINBIO_FP_POOR_QUALITY));
    EXPECT_EQ(engine.acceptCalls.size(), c.push == S_OK ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Answers, CaptureStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    uint32_t reported;
    bool usable;
};

// Test names carry the case name, not its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureSampleSize : public ScriptedCaptureTest,
                          public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CaptureSampleSize, OnlyASampleInsideTheBufferIsCopiedOrHandedOn) {
    const SizeCase& c = GetParam();
    CaptureSpec shape;
    shape.sampleSize = c.reported;
    const std::vector<uint8_t> answer = CaptureAnswer(shape);
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(answer, reject), S_OK);

    PWINBIO_BIR sample = nullptr;
    SIZE_T size = 0xA5;
    const HRESULT exported = t().ExportSensorData(pipeline.get(), &sample, &size);
    WINBIO_REJECT_DETAIL pushReject = 0xA5;
    const HRESULT pushed =
        t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_IDENTIFY, 0, &pushReject);

    if (!c.usable) {
        EXPECT_EQ(exported, WINBIO_E_NO_CAPTURE_DATA);
        EXPECT_EQ(sample, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(pushed, WINBIO_E_NO_CAPTURE_DATA);
        EXPECT_EQ(pushReject, 0u);
        EXPECT_TRUE(engine.acceptCalls.empty());
        return;
    }
    const std::vector<uint8_t> expected(answer.begin() + 20, answer.begin() + 20 + c.reported);
    ASSERT_EQ(exported, S_OK);
    ASSERT_EQ(size, c.reported);
    const auto* copy = reinterpret_cast<const uint8_t*>(sample);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + size), expected);
    ASSERT_EQ(pushed, S_OK);
    ASSERT_EQ(engine.acceptCalls.size(), 1u);
    EXPECT_EQ(engine.acceptCalls[0].sample, expected);
    EXPECT_EQ(engine.acceptCalls[0].purpose, WINBIO_PURPOSE_IDENTIFY);
    EXPECT_EQ(engine.acceptCalls[0].pipeline, pipeline.get());
    // The engine reads the capture itself, not the exported copy.
    EXPECT_NE(engine.acceptCalls[0].address, static_cast<const void*>(sample));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CaptureSampleSize,
                         ::testing::Values(SizeCase{"Typical", 137, true},
                                           SizeCase{"FillsTheRoom", 141, true},
                                           SizeCase{"Empty", 0, true},
                                           SizeCase{"OneTooMany", 142, false},
                                           SizeCase{"Huge", 0xFFFFFFFFu, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReturnedCase {
    const char* name;
    DWORD returned;  // the driver always writes the whole answer
    uint32_t sampleSize;
    HRESULT finish;
    HRESULT push;
    bool sampleUsable;  // exported and handed to the engine
};

// Test names carry the case name, not its bytes.
void PrintTo(const ReturnedCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureReturnedCount : public ScriptedCaptureTest,
                             public ::testing::WithParamInterface<ReturnedCase> {};

// Bytes the driver wrote but did not return are not its answer: the status
// byte (at 156 here) and the sample (from 20) count only inside the count.
TEST_P(CaptureReturnedCount, OnlyReturnedBytesCount) {
    const ReturnedCase& c = GetParam();
    CaptureSpec shape;  // status 0 at 20 + 80 + 56 = 156
    shape.sampleSize = c.sampleSize;
    driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA,
                  DriverReply::Reporting(CaptureAnswer(shape), c.returned));
    LPOVERLAPPED overlapped = nullptr;
    ASSERT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_IDENTIFY, &overlapped), S_OK);
    WINBIO_REJECT_DETAIL reject = 0xA5;
    EXPECT_EQ(static_cast<uint32_t>(t().FinishCapture(pipeline.get(), &reject)),
              static_cast<uint32_t>(c.finish));
    EXPECT_EQ(reject, c.finish == S_OK ? 0u : static_cast<ULONG>(WINBIO_FP_POOR_QUALITY));

    PWINBIO_BIR sample = nullptr;
    SIZE_T size = 0xA5;
    EXPECT_EQ(t().ExportSensorData(pipeline.get(), &sample, &size),
              c.sampleUsable ? S_OK : WINBIO_E_NO_CAPTURE_DATA);
    EXPECT_EQ(size, c.sampleUsable ? shape.sampleSize : 0u);
    WINBIO_REJECT_DETAIL pushReject = 0xA5;
    EXPECT_EQ(static_cast<uint32_t>(
                  t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_IDENTIFY, 0, &pushReject)),
              static_cast<uint32_t>(c.push));
    EXPECT_EQ(engine.acceptCalls.size(), c.push == S_OK ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CaptureReturnedCount,
    ::testing::Values(
        ReturnedCase{"Whole", 161, 137, S_OK, S_OK, true},
        ReturnedCase{"UpToTheSamplesEnd", 157, 137, S_OK, S_OK, true},
        ReturnedCase{"SampleBeyondTheCount", 157, 141, S_OK, WINBIO_E_NO_CAPTURE_DATA, false},
        ReturnedCase{"StatusBeyondTheCount", 156, 137, WINBIO_E_NO_CAPTURE_DATA,
                     WINBIO_E_BAD_CAPTURE, false},
        ReturnedCase{"HeadOnly", 20, 137, WINBIO_E_NO_CAPTURE_DATA, WINBIO_E_BAD_CAPTURE, false},
        ReturnedCase{"Empty", 0, 0, WINBIO_E_NO_CAPTURE_DATA, WINBIO_E_BAD_CAPTURE, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
