// Captures: pending until a finger is presented, completed from the simulator's
// own thread with a WINBIO_CAPTURE_DATA answer, and cancellable from any thread.
#include <gtest/gtest.h>

#include <thread>

#include "foundation/ioctl_codes.h"
#include "sim_test_support.h"

namespace {

using namespace std::chrono_literals;
using qorsim::CaptureKind;
using simtest::OverlappedCall;
using simtest::SimHarness;
using simtest::U16;
using simtest::U32;
using simtest::U64;

constexpr auto kWait = 10s;  // a bound for waits that never time out normally

// The outcome of a presentation appears twice in an answer: status is the single image byte at the
// very end, and sensorStatus is the field at offset 8 of the head. Bad and NoData share a
// sensorStatus, so only the image byte tells them apart.
struct KindCase {
    const char* name;
    CaptureKind kind;
    uint8_t status;
    uint32_t sensorStatus;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

class CaptureAnswerTest : public ::testing::TestWithParam<KindCase> {};

// The sizes nest: a 16-byte record header and 1 image byte make 17, a 40-byte ANSI header makes
// 57, the 80 bytes before that block make a BIR of 137, and the 20-byte head makes 157. The buffer
// is 161, so four bytes are left over.
TEST_P(CaptureAnswerTest, IsABirWithAnAnsi381BlockEndingInTheStatus) {
    SimHarness h;
    const auto a = h.Capture(WINBIO_PURPOSE_ENROLL, {GetParam().kind, 5});
    ASSERT_EQ(a.size(), 161u);
    // WINBIO_CAPTURE_DATA head.
    EXPECT_EQ(U32(a, 0), 157u);  // PayloadSize
    EXPECT_EQ(U32(a, 4), 0u);    // WinBioHresult S_OK
    EXPECT_EQ(U32(a, 8), GetParam().sensorStatus);
    EXPECT_EQ(U32(a, 16), 137u);  // CaptureData.Size
    // The BIR from offset 20: block descriptors.
    EXPECT_EQ(U32(a, 20), 48u);  // HeaderBlock.Size
    // Block offsets count from the start of the BIR, not of the buffer. Add 20 to find them here:
    // the header is at 32 + 20 = 52 and the data block at 80 + 20 = 100.
    EXPECT_EQ(U32(a, 24), 32u);  // HeaderBlock.Offset
    EXPECT_EQ(U32(a, 28), 57u);  // StandardDataBlock.Size
    EXPECT_EQ(U32(a, 32), 80u);  // StandardDataBlock.Offset
    // One 64-bit read covers a descriptor's size and offset together, so both must be zero.
    EXPECT_EQ(U64(a, 36), 0u);   // no vendor data block
    EXPECT_EQ(U64(a, 44), 0u);   // no signature block
    // WINBIO_BIR_HEADER at BIR offset 32 (buffer 52).
    EXPECT_EQ(a[52 + 2], 0x11);                    // HeaderVersion
    EXPECT_EQ(a[52 + 4], 0x20);                    // DataFlags raw
    EXPECT_EQ(U32(a, 52 + 8), 8u);                 // Type fingerprint
    EXPECT_EQ(a[52 + 13], WINBIO_PURPOSE_ENROLL);  // Purpose
    // The date depends on when the test runs, so it is only required to be set.
    EXPECT_NE(U64(a, 52 + 16), 0u);                // CreationDate
    EXPECT_EQ(U16(a, 52 + 40), 0x001Bu);           // BiometricDataFormat.Owner
    EXPECT_EQ(U16(a, 52 + 42), 0x0401u);           // BiometricDataFormat.Type
    // ANSI 381 header at BIR offset 80 (buffer 100), record at 140, image at 156.
    EXPECT_EQ(U64(a, 100), 57u);  // RecordLength
    EXPECT_EQ(a[100 + 34], 8);    // PixelDepth
    EXPECT_EQ(a[100 + 35], 0);    // ImageCompressionAlg
    EXPECT_EQ(U32(a, 140), 17u);  // record BlockLength
    EXPECT_EQ(a[156], GetParam().status);
    // Nothing past the 157 bytes of the answer.
    for (size_t i = 157; i < 161; ++i) {
        EXPECT_EQ(a[i], 0xCD);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CaptureAnswerTest,
    ::testing::Values(KindCase{"Good", CaptureKind::Good, 0, WINBIO_SENSOR_ACCEPT},
                      KindCase{"Bad", CaptureKind::Bad, 1, WINBIO_SENSOR_REJECT},
                      KindCase{"NoData", CaptureKind::NoData, 0xFF, WINBIO_SENSOR_REJECT}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that the request is still pending before the finger comes, so the completion can only be
// due to Touch.
TEST(Capture, PendsUntilAFingerIsPresented) {
    SimHarness h;
    OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                        simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
    ASSERT_TRUE(call.Pending()) << call.Started().error;
    ASSERT_TRUE(h.sim.WaitForPendingCapture(kWait));
    h.sim.Touch(3);
    const auto result = call.Wait();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.bytes, 157u);
    EXPECT_EQ(call.Output()[156], 0);
    EXPECT_EQ(call.Output()[52 + 13], WINBIO_PURPOSE_IDENTIFY);
}

TEST(Capture, ScriptedPresentationsServeCapturesInOrder) {
    SimHarness h;
    // Queued before any capture starts, so each request below takes the next entry from the front.
    h.sim.QueueCaptures({{CaptureKind::Bad, 0}, {CaptureKind::Good, 2}, {CaptureKind::NoData, 0}});
    const uint8_t expected[] = {1, 0, 0xFF};
    for (uint8_t status : expected) {
        OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                            simtest::CaptureParameters(WINBIO_PURPOSE_VERIFY), 161);
        ASSERT_TRUE(call.Wait().ok);
        EXPECT_EQ(call.Output()[156], status);
    }
    // A zero timeout only polls: it confirms that the three served captures left nothing pending.
    EXPECT_FALSE(h.sim.WaitForPendingCapture(0ms));
}

// The two requests differ only in the format's Type, 7 against 8, so the refusal shows that Owner
// alone is not enough to match.
TEST(Capture, EchoesTheListedFormatAndRefusesOthers) {
    qorsim::SimConfig config;
    config.supportedFormats = {{0x0099, 0x0007}};
    SimHarness h(config);
    // Presented before any capture exists; the simulator holds the finger for the next request,
    // which then completes without a further touch.
    h.sim.Touch(1);
    OverlappedCall listed(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                          simtest::CaptureParameters(WINBIO_PURPOSE_VERIFY, 0x0099, 0x0007), 161);
    ASSERT_TRUE(listed.Wait().ok);
    // The format sits 40 bytes into the BIR header, which starts at buffer offset 52, hence 92 for
    // Owner and 94 for Type.
    EXPECT_EQ(U16(listed.Output(), 92), 0x0099u);
    EXPECT_EQ(U16(listed.Output(), 94), 0x0007u);

    OverlappedCall unlisted(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                            simtest::CaptureParameters(WINBIO_PURPOSE_VERIFY, 0x0099, 0x0008), 161);
    EXPECT_FALSE(unlisted.Pending());
    EXPECT_EQ(unlisted.Started().error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Capture, RefusesBrokenSizesParametersAndTheSynchronousForm) {
    SimHarness h;
    // Each case overwrites one byte, at offset `at`, of an otherwise valid parameter block, so the
    // refusal can be pinned on that field. Purpose 3 has the verify and identify bits set
    // together, which is not a single purpose.
    struct Broken {
        const char* what;
        size_t at;
        uint8_t value;
    } broken[] = {
        {"payload size", 0, 31}, {"purpose 0", 4, 0}, {"purpose 3", 4, 3}, {"flags", 28, 0x21}};
    for (const Broken& b : broken) {
        auto params = simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY);
        params[b.at] = b.value;
        OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA, params, 161);
        EXPECT_FALSE(call.Pending()) << b.what;
        EXPECT_EQ(call.Started().error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << b.what;
    }
    // Only 32 bytes in and 161 out are accepted. The cases sit one byte to either side of each,
    // and an output that is too small gets a different error from one that is too large.
    const struct {
        size_t inputSize;
        DWORD outputSize;
        DWORD error;
    } sizes[] = {{31, 161, ERROR_INVALID_PARAMETER},
                 {33, 161, ERROR_INVALID_PARAMETER},
                 {32, 160, ERROR_INSUFFICIENT_BUFFER},
                 {32, 162, ERROR_INVALID_PARAMETER}};
    for (const auto& size : sizes) {
        auto params = simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY);
        // Cuts the valid block to 31 bytes or pads it with a zero to 33, so only the length is
        // wrong.
        params.resize(size.inputSize, 0);
        OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA, params, size.outputSize);
        EXPECT_FALSE(call.Pending()) << size.inputSize << "/" << size.outputSize;
        EXPECT_EQ(call.Started().error, size.error) << size.inputSize << "/" << size.outputSize;
    }
    std::vector<uint8_t> out;
    // Parameters and sizes are valid here, so what is refused is the synchronous form itself.
    const auto sync = h.Request(IOCTL_BIOMETRIC_CAPTURE_DATA,
                                simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161, &out);
    EXPECT_FALSE(sync.ok);
    EXPECT_EQ(sync.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // None of them became a pending capture.
    EXPECT_FALSE(h.sim.WaitForPendingCapture(0ms));
}

TEST(Capture, CancelledFromAnotherThreadCompletesAborted) {
    SimHarness h;
    OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                        simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
    ASSERT_TRUE(call.Pending());
    ASSERT_TRUE(h.sim.WaitForPendingCapture(kWait));

    BOOL cancelled = FALSE;
    // CancelIoEx with a null OVERLAPPED cancels the handle's requests whichever thread issued
    // them; CancelIo would reach only those of the calling thread.
    std::thread canceller([&] { cancelled = CancelIoEx(h.device, nullptr); });
    const auto result = call.Wait();
    // The join must come before `cancelled` is read: the capture can complete before the other
    // thread has stored the return value.
    canceller.join();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(call.Output()[156], 0xCD);  // nothing written

    // The finger presented next goes to the next capture, not the cancelled one.
    h.sim.Touch(8);
    OverlappedCall next(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                        simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
    ASSERT_TRUE(next.Wait().ok);
    EXPECT_EQ(next.Output()[156], 0);
}

// Repeats the race 50 times so that different interleavings get a chance. Each round must end with
// no finger held over, or the next round's capture would complete at once and fail its Pending
// check.
TEST(Capture, CancelRacingAPresentationCompletesExactlyOnce) {
    SimHarness h;
    for (int round = 0; round < 50; ++round) {
        OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                            simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
        ASSERT_TRUE(call.Pending());
        ASSERT_TRUE(h.sim.WaitForPendingCapture(kWait));
        std::thread toucher([&] { h.sim.Touch(1); });
        std::thread canceller([&] { CancelIoEx(h.device, nullptr); });
        const auto result = call.Wait();
        // Both threads are joined before the outcome is judged. A late Touch has then been queued
        // for the follow-up capture, and a late cancel can no longer hit that capture or the next
        // round's.
        toucher.join();
        canceller.join();
        // Either the finger or the cancel won; the loser left no trace.
        if (result.ok) {
            EXPECT_EQ(call.Output()[156], 0);
        } else {
            EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
            // The finger is still waiting: the next capture takes it at once.
            OverlappedCall next(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                                simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
            ASSERT_TRUE(next.Wait().ok);
        }
    }
}

TEST(Capture, SimulatorGoingAwayAbortsTheCaptureAndRefusesLaterRequests) {
    // Held by pointer so the simulator can be destroyed in the middle of the test while the device
    // handle stays open.
    auto sim = std::make_unique<qorsim::SimulatedSensor>();
    HANDLE device = sim->Open();
    {
        // The inner scope ends this call's lifetime before the handle it was issued on is closed.
        OverlappedCall call(device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                            simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
        ASSERT_TRUE(call.Pending());
        ASSERT_TRUE(sim->WaitForPendingCapture(kWait));
        // Destroyed with the capture known to be pending, so the abort below comes from the
        // simulator going away and not from a refused start.
        sim.reset();
        const auto result = call.Wait();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    }
    uint8_t answer[3];
    // The handle outlives the simulator: requests on it fail with an error of their own, and the
    // caller still has to close it, which succeeds.
    const auto late = simtest::Call(device, IOCTL_VENDOR_GETENROLLNUM, nullptr, 0, answer, 3);
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.error, static_cast<DWORD>(ERROR_DEVICE_NOT_AVAILABLE));
    EXPECT_TRUE(CloseHandle(device));
}

}  // namespace
