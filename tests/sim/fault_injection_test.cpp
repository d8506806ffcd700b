// Each kind of fault a test can arm: failures, short answers, late completions.
#include <gtest/gtest.h>

#include "foundation/ioctl_codes.h"
#include "sim/firmware_image.h"
#include "sim_test_support.h"

namespace {

using namespace std::chrono_literals;
using simtest::OverlappedCall;
using simtest::SimHarness;

// Arms faults on a simulated sensor and checks what a caller then sees, also covering the firmware
// image check and the request journal. Each test builds its own harness, so armed faults,
// enrollments and journal entries never carry over. A fault is armed through the simulator first,
// either for a control code or for a position in the request sequence, and the matching request
// then uses it up. Requests go in synchronously through the harness or as overlapped calls, whose
// outcome is collected with Wait.
TEST(FailNext, FailsTheNextRequestsThenAnswersAgain) {
    SimHarness h;
    h.sim.FailNext(IOCTL_VENDOR_ENROLLBEGIN, ERROR_GEN_FAILURE, 2);
    // With no count given, one failure is armed. It joins the two above instead of replacing them,
    // so three requests fail in arming order.
    h.sim.FailNext(IOCTL_VENDOR_ENROLLBEGIN, ERROR_CANCELLED);  // queued behind
    const DWORD expected[] = {ERROR_GEN_FAILURE, ERROR_GEN_FAILURE, ERROR_CANCELLED};
    for (DWORD error : expected) {
        const auto result = h.Request(IOCTL_VENDOR_ENROLLBEGIN, {}, 0);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, error);
        EXPECT_FALSE(h.sim.CurrentEnrollment()) << "a failed request does not act";
    }
    // The fourth request finds the queue empty and acts, which shows that the three failures left
    // no state behind.
    EXPECT_TRUE(h.Request(IOCTL_VENDOR_ENROLLBEGIN, {}, 0).ok);
    EXPECT_TRUE(h.sim.CurrentEnrollment());
}

TEST(FailNext, OnlyTouchesItsOwnCodeAndIsNotSpentOnRefusals) {
    SimHarness h;
    h.sim.FailNext(IOCTL_VENDOR_GETENROLLNUM, ERROR_INVALID_FUNCTION);
    // A different code passes while the fault is armed and leaves it in place for its own code.
    EXPECT_TRUE(h.Request(IOCTL_VENDOR_GETHOSTUUID, {}, 16).ok);
    // A request the contract refuses does not use up the fault...
    EXPECT_EQ(h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 2).error,
              static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // ... which then hits the next well-formed one.
    EXPECT_EQ(h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 3).error,
              static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_TRUE(h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 3).ok);
    // ERROR_SUCCESS cannot stand for a failure, so it is rejected when the fault is armed, not
    // when a request arrives.
    EXPECT_THROW(h.sim.FailNext(IOCTL_VENDOR_GETENROLLNUM, ERROR_SUCCESS), std::invalid_argument);
}

TEST(FailNext, CaptureFailsAtOnce) {
    SimHarness h;
    h.sim.FailNext(IOCTL_BIOMETRIC_CAPTURE_DATA, ERROR_GEN_FAILURE);
    OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                        simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
    EXPECT_FALSE(call.Started().ok);
    EXPECT_EQ(call.Started().error, static_cast<DWORD>(ERROR_GEN_FAILURE));
    // A zero timeout only polls: the failed capture must not stay behind as a pending one.
    EXPECT_FALSE(h.sim.WaitForPendingCapture(0ms));
}

TEST(AnswerShort, WritesOnlyThatManyBytes) {
    SimHarness h;
    h.sim.AnswerShort(IOCTL_VENDOR_GETENROLLNUM, 1);
    // Zero is a valid length: the request still succeeds but reports no bytes. The two faults wait
    // side by side, each for its own code.
    h.sim.AnswerShort(IOCTL_VENDOR_ISFULLTEMPLATERECORD, 0);
    std::vector<uint8_t> out;
    // The buffer is preset to 0x00. The whole answer is 13, 10, 0, so a second byte of 0 instead
    // of 10 shows that the answer stopped after one byte.
    auto result = h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 3, &out, 0x00);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, 1u);
    EXPECT_EQ(out, (std::vector<uint8_t>{13, 0, 0}));
    // Nothing written: the caller's preset stays.
    result = h.Request(IOCTL_VENDOR_ISFULLTEMPLATERECORD, {}, 1, &out, 0xFF);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, 0u);
    EXPECT_EQ(out[0], 0xFF);
    // Spent: the next answer is whole.
    result = h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 3, &out, 0x00);
    EXPECT_EQ(result.bytes, 3u);
    EXPECT_EQ(out, (std::vector<uint8_t>{13, 10, 0}));
}

TEST(AnswerShort, ShortCaptureAnswer) {
    SimHarness h;
    h.sim.AnswerShort(IOCTL_BIOMETRIC_CAPTURE_DATA, 20);
    // The finger is down before the capture is issued, so the capture has something to answer
    // with.
    h.sim.Touch(1);
    OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                        simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
    const auto result = call.Wait();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, 20u);
    // Offsets 16 to 19 are the last four of the 20 bytes written, so this value arrives whole;
    // index 20 is the first byte past the cut.
    EXPECT_EQ(simtest::U32(call.Output(), 16), 137u);  // the head is there
    EXPECT_EQ(call.Output()[20], 0xCD);                // the sample is not
}

TEST(CompleteLater, SynchronousRequestStillReturnsItsAnswer) {
    SimHarness h;
    h.sim.CompleteLater(IOCTL_VENDOR_GETENROLLNUM, 20ms);
    std::vector<uint8_t> out;
    const auto result = h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 3, &out);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, 3u);
    EXPECT_EQ(out, (std::vector<uint8_t>{13, 10, 0}));
}

TEST(CompleteLater, OverlappedRequestPendsAndCanBeCancelled) {
    SimHarness h;
    // An hour is far longer than the test may run, so a prompt end to the wait can only come from
    // the cancellation.
    h.sim.CompleteLater(IOCTL_VENDOR_GETVERSION, std::chrono::hours(1));
    OverlappedCall call(h.device, IOCTL_VENDOR_GETVERSION, {}, 32);
    ASSERT_TRUE(call.Pending());
    // A null OVERLAPPED cancels all of this process's outstanding requests on the handle, here
    // just one. The call only asks for cancellation; the final status is collected by Wait.
    ASSERT_TRUE(CancelIoEx(h.device, nullptr));
    const auto result = call.Wait();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST(CompleteLater, OverlappedRequestCompletesWithItsAnswer) {
    SimHarness h;
    h.sim.CompleteLater(IOCTL_VENDOR_GETIDENTIFYTIME, 5ms);
    // Pending is not asserted here, because a 5 ms delay may already have run out by the time it
    // is checked.
    OverlappedCall call(h.device, IOCTL_VENDOR_GETIDENTIFYTIME, {}, 4);
    const auto result = call.Wait();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, 4u);
    EXPECT_EQ(simtest::U32(call.Output(), 0), 120u);
}

TEST(CompleteLater, CaptureFailureArrivesWhenCollected) {
    SimHarness h;
    h.sim.FailNext(IOCTL_BIOMETRIC_CAPTURE_DATA, ERROR_DEVICE_NOT_AVAILABLE);
    // Both faults apply to the same request: one sets the outcome, the other when it arrives.
    // Without the delay, the error would already show in Started.
    h.sim.CompleteLater(IOCTL_BIOMETRIC_CAPTURE_DATA, 5ms);
    OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                        simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
    const auto result = call.Wait();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_DEVICE_NOT_AVAILABLE));
}

TEST(FirmwareDownload, ChecksTheImage) {
    SimHarness h;
    const std::vector<uint8_t> payload = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    const auto good = qorsim::BuildFirmwareImage(payload);
    EXPECT_TRUE(h.Request(IOCTL_VENDOR_DOWNLOADFW, good, 0).ok);

    struct Bad {
        const char* what;
        std::vector<uint8_t> image;
        DWORD error;
    };
    auto wrongMagic = good;
    wrongMagic[0] = 'X';
    auto longer = good;
    longer.push_back(0);
    auto wrongLength = good;
    // The payload has five bytes, so a length of 4 no longer fits the image.
    wrongLength[4] = 4;
    auto corrupted = good;
    // Flipping one bit keeps the size, magic and length field intact, so the image passes the
    // format checks and fails only on its checksum.
    corrupted.back() ^= 0x10;
    const Bad bad[] = {{"empty", {}, qorsim::kFirmwareErrorBadFormat},
                       {"head only part", {'Q', 'F', 'W'}, qorsim::kFirmwareErrorBadFormat},
                       {"magic", wrongMagic, qorsim::kFirmwareErrorBadFormat},
                       {"trailing byte", longer, qorsim::kFirmwareErrorBadFormat},
                       {"length field", wrongLength, qorsim::kFirmwareErrorBadFormat},
                       {"checksum", corrupted, qorsim::kFirmwareErrorChecksum}};
    for (const Bad& b : bad) {
        const auto result = h.Request(IOCTL_VENDOR_DOWNLOADFW, b.image, 0);
        EXPECT_FALSE(result.ok) << b.what;
        EXPECT_EQ(result.error, b.error) << b.what;
    }
    // The standard CRC-32 check value.
    const std::string check = "123456789";
    EXPECT_EQ(
        qorsim::FirmwareChecksum(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
        0xCBF43926u);
}

TEST(Journal, RecordsEveryRequestAsItCame) {
    SimHarness h;
    h.Request(IOCTL_VENDOR_ACCEPTSAMPLE, {WINBIO_PURPOSE_ENROLL}, 1);
    // Another test reads this answer with 32 bytes, so 31 is one short. The input is recorded
    // although the request is refused.
    h.Request(IOCTL_VENDOR_GETVERSION, {9, 8}, 31);  // refused: too small
    h.Request(0x00123456, {}, 0);                    // refused: unknown
    h.sim.Touch(2);
    OverlappedCall capture(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                           simtest::CaptureParameters(WINBIO_PURPOSE_ENROLL), 161);
    ASSERT_TRUE(capture.Wait().ok);

    // This is a copy, so clearing the journal below does not affect it and the journal has to be
    // fetched again.
    const auto journal = h.sim.Journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].code, static_cast<DWORD>(IOCTL_VENDOR_ACCEPTSAMPLE));
    EXPECT_EQ(journal[0].input, std::vector<uint8_t>{WINBIO_PURPOSE_ENROLL});
    EXPECT_EQ(journal[0].outputSize, 1u);
    EXPECT_FALSE(journal[0].overlapped);
    EXPECT_EQ(journal[1].input, (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(journal[1].outputSize, 31u);
    EXPECT_EQ(journal[2].code, 0x00123456u);
    EXPECT_EQ(journal[3].code, static_cast<DWORD>(IOCTL_BIOMETRIC_CAPTURE_DATA));
    EXPECT_EQ(journal[3].input, simtest::CaptureParameters(WINBIO_PURPOSE_ENROLL));
    EXPECT_TRUE(journal[3].overlapped);

    // The only request with this code was a refused one, so refusals count too.
    EXPECT_EQ(h.sim.CountRequests(IOCTL_VENDOR_GETVERSION), 1u);
    EXPECT_EQ(h.sim.CountRequests(IOCTL_VENDOR_GETENROLLNUM), 0u);
    h.sim.ClearJournal();
    EXPECT_TRUE(h.sim.Journal().empty());
}

TEST(FaultAtPosition, HitsTheNthRequestWhateverItsCodeRefusalsCounted) {
    SimHarness h;
    h.Request(IOCTL_VENDOR_GETHOSTUUID, {}, 16);  // before arming: not counted
    // Positions count from the arming. No request comes between these two calls, so 3 and 4 are
    // neighbours in the same sequence.
    h.sim.FailRequest(3, ERROR_DEVICE_NOT_AVAILABLE);
    h.sim.AnswerRequestShort(4, 1);
    EXPECT_TRUE(h.Request(IOCTL_VENDOR_GETHOSTUUID, {}, 16).ok);  // 1
    EXPECT_EQ(h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 2).error,  // 2: refused, still counted
              static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Three bytes are enough for this code, so the error can only come from the fault. Had the
    // refusal before it not counted, this would be position 2 and would succeed.
    EXPECT_EQ(h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 3).error,  // 3
              static_cast<DWORD>(ERROR_DEVICE_NOT_AVAILABLE));
    const auto shortAnswer = h.Request(IOCTL_VENDOR_GETHOSTUUID, {}, 16);  // 4
    ASSERT_TRUE(shortAnswer.ok);
    EXPECT_EQ(shortAnswer.bytes, 1u);
    const auto whole = h.Request(IOCTL_VENDOR_GETHOSTUUID, {}, 16);  // 5: spent
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.bytes, 16u);
    // Positions start at 1, so 0 names no request and is rejected.
    EXPECT_THROW(h.sim.FailRequest(0, ERROR_DEVICE_NOT_AVAILABLE), std::invalid_argument);
    EXPECT_THROW(h.sim.FailRequest(1, ERROR_SUCCESS), std::invalid_argument);
}

}  // namespace
