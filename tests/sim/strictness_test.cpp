// Where the simulator and the platform are as strict as a real driver and
// Windows, so that adapter faults show instead of passing: answers reach the
// caller's buffer only at completion, enrollment requests must match the kind of
// enrollment in progress, byte counts are reported as the driver gives them, and
// a synchronous request needs its byte-count pointer.
#include <gtest/gtest.h>

#include "foundation/ioctl_codes.h"
#include "sim_test_support.h"

namespace {

using namespace std::chrono_literals;
using simtest::IoResult;
using simtest::OverlappedCall;
using simtest::SimHarness;

constexpr auto kHeldWait = 5s;
constexpr uint8_t kPreset = 0xCD;  // what OverlappedCall fills its output with

bool Untouched(const std::vector<uint8_t>& output) {
    return output == std::vector<uint8_t>(output.size(), kPreset);
}

// A caller that reads its buffer before the request completed (or after it was
// cancelled) reads nothing of the answer.
TEST(CompletionTime, AHeldAnswerIsNotInTheBufferAndACancelKeepsItOut) {
    struct Case {
        const char* name;
        DWORD code;
        std::vector<uint8_t> input;
        DWORD outputSize;
    };
    const Case cases[] = {
        {"capture", IOCTL_BIOMETRIC_CAPTURE_DATA,
         simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161},
        {"version", IOCTL_VENDOR_GETVERSION, {}, 32},
        {"template table", IOCTL_VENDOR_GETFWTEMPLATE, {}, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimHarness h;
        h.sim.Touch(3);  // the capture's finger is there before it starts
        h.sim.CompleteLater(c.code, std::chrono::hours(1));
        OverlappedCall call(h.device, c.code, c.input, c.outputSize);
        ASSERT_TRUE(call.Pending()) << call.Started().error;
        ASSERT_TRUE(h.sim.WaitForHeldCompletion(kHeldWait));  // the answer is made
        EXPECT_TRUE(Untouched(call.Output()));

        ASSERT_TRUE(CancelIoEx(h.device, nullptr));
        const IoResult result = call.Wait();
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
        EXPECT_EQ(result.bytes, 0u);
        EXPECT_TRUE(Untouched(call.Output()));
    }
}

TEST(CompletionTime, AHeldCaptureAnswerArrivesWithItsCompletion) {
    SimHarness h;
    h.sim.Touch(3);
    h.sim.CompleteLater(IOCTL_BIOMETRIC_CAPTURE_DATA, 50ms);
    OverlappedCall call(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                        simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
    ASSERT_TRUE(call.Pending());
    const IoResult result = call.Wait();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, 157u);
    EXPECT_EQ(simtest::U32(call.Output(), 16), 137u);  // CaptureData.Size
    EXPECT_EQ(call.Output()[156], 0);                  // good capture status
}

// The faulty flows of an engine that picks the commit or the duplicate check's
// byte by something other than the enrollment it began.
TEST(EnrollmentKind, RequestsOfTheOtherKindAreRefused) {
    struct Case {
        const char* name;
        DWORD begin;  // 0: no enrollment
        DWORD code;
        uint8_t firstByte;  // sub-factor of a commit, the check's byte
        DWORD error;        // 0: accepted
    };
    const Case cases[] = {
        {"plain commit of a plain enrollment", IOCTL_VENDOR_ENROLLBEGIN, IOCTL_VENDOR_ENROLLCOMMIT,
         1, 0},
        {"secure commit of an authenticated enrollment", IOCTL_VENDOR_ENROLLBEGINAUTH,
         IOCTL_VENDOR_ENROLLCOMMITSECURE, 1, 0},
        {"secure commit of a plain enrollment", IOCTL_VENDOR_ENROLLBEGIN,
         IOCTL_VENDOR_ENROLLCOMMITSECURE, 1, ERROR_INVALID_PARAMETER},
        {"plain commit of an authenticated enrollment", IOCTL_VENDOR_ENROLLBEGINAUTH,
         IOCTL_VENDOR_ENROLLCOMMIT, 1, ERROR_INVALID_PARAMETER},
        {"plain check in a plain enrollment", IOCTL_VENDOR_ENROLLBEGIN,
         IOCTL_VENDOR_CHECKFORDUPLICATE, 0, 0},
        {"authenticated check in an authenticated enrollment", IOCTL_VENDOR_ENROLLBEGINAUTH,
         IOCTL_VENDOR_CHECKFORDUPLICATE, 1, 0},
        {"authenticated check in a plain enrollment", IOCTL_VENDOR_ENROLLBEGIN,
         IOCTL_VENDOR_CHECKFORDUPLICATE, 1, ERROR_INVALID_PARAMETER},
        {"plain check in an authenticated enrollment", IOCTL_VENDOR_ENROLLBEGINAUTH,
         IOCTL_VENDOR_CHECKFORDUPLICATE, 0, ERROR_INVALID_PARAMETER},
        {"check without an enrollment", 0, IOCTL_VENDOR_CHECKFORDUPLICATE, 0,
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimHarness h;
        if (c.begin != 0) {
            ASSERT_TRUE(
                h.Request(c.begin, {}, c.begin == IOCTL_VENDOR_ENROLLBEGINAUTH ? 32 : 0).ok);
            ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, 4), 0);
        }
        const bool commit = c.code != IOCTL_VENDOR_CHECKFORDUPLICATE;
        std::vector<uint8_t> input = {c.firstByte};
        if (commit) {
            input.resize(33, 0x11);
        }
        std::vector<uint8_t> out;
        const IoResult result = h.Request(c.code, input, commit ? 0 : 34, &out);
        EXPECT_EQ(result.ok, c.error == 0);
        EXPECT_EQ(result.error, c.error);
        if (c.error != 0) {
            EXPECT_TRUE(Untouched(out));
            EXPECT_FALSE(h.sim.Templates()[0].inUse);
            // A refused request leaves the enrollment as it was.
            EXPECT_EQ(h.sim.CurrentEnrollment().has_value(), c.begin != 0);
        }
    }
}

// A caller that takes the reported count as the size of its answer, without
// bounding it by its buffer, would read past the buffer.
TEST(ReportLarger, TheCountReachesTheCallerUncapped) {
    SimHarness h;
    h.sim.ReportLarger(IOCTL_VENDOR_GETENROLLNUM, 4096);
    std::vector<uint8_t> out;
    IoResult result = h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 3, &out);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, 4096u);
    EXPECT_EQ(out, (std::vector<uint8_t>{13, 10, 0}));           // only the buffer is written
    result = h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 3, &out);  // spent
    EXPECT_EQ(result.bytes, 3u);

    // The same through an OVERLAPPED: a capture claiming more than its 161 bytes.
    h.sim.ReportLarger(IOCTL_BIOMETRIC_CAPTURE_DATA, 0xFFFFFFFF);
    h.sim.Touch(2);
    OverlappedCall capture(h.device, IOCTL_BIOMETRIC_CAPTURE_DATA,
                           simtest::CaptureParameters(WINBIO_PURPOSE_IDENTIFY), 161);
    result = capture.Wait();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, 0xFFFFFFFFu);
    EXPECT_EQ(capture.Output()[156], 0);
    EXPECT_EQ(capture.Output()[157], kPreset);  // nothing beyond the answer
}

TEST(SynchronousRequest, WithoutAByteCountPointerItNeverReachesTheDriver) {
    SimHarness h;
    uint8_t answer[3] = {};
    SetLastError(0);
    EXPECT_FALSE(DeviceIoControl(h.device, IOCTL_VENDOR_GETENROLLNUM, nullptr, 0, answer,
                                 sizeof(answer), nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(h.sim.Journal().empty());
    EXPECT_EQ(answer[0], 0);
}

}  // namespace
