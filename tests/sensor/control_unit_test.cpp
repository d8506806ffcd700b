// What the privileged control unit and ConnectSecure send to the driver and
// hand back to the caller.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include "driver_answers.h"
#include "foundation/ioctl_codes.h"
#include "loaded_adapter.h"
#include "scripted_driver.h"

namespace {

// Each case drives one forwarded control code. `sendSize` may not exceed the five bytes in the
// test's send buffer, and `receiveSize` has to leave room for the four-byte reply.
struct ForwardCase {
    const char* name;
    ULONG code;
    SIZE_T sendSize;
    SIZE_T receiveSize;
};

// Test names carry the case name, not its bytes.
void PrintTo(const ForwardCase& c, std::ostream* os) {
    *os << c.name;
}

class ForwardedRequest : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(ForwardedRequest, PassesTheCallersBuffersThrough) {
    const ForwardCase& c = GetParam();
    ScriptedDriver driver;
    // Four bytes is less than any `receiveSize` in the table, so `received` can equal 4 only if it
    // carries the driver's count and not the buffer size.
    const std::vector<uint8_t> reply = {'Q', 'o', 'r', '1'};
    driver.Answer(c.code, DriverReply::Ok(reply));
    TestPipeline pipeline(driver.Handle());
    std::vector<UCHAR> send = {7, 6, 5, 4, 3};
    // The nonzero fill makes the adapter's clearing visible: a zero in `outputBefore[0]` cannot
    // have come from this buffer's initial content.
    std::vector<UCHAR> receive(c.receiveSize + 1, 0xA5);
    // Neither start value is an expected result, so 4 here and 0 in `status` prove that the call
    // wrote both outputs.
    SIZE_T received = 0xA5A5;
    ULONG status = 0xA5A5;

    EXPECT_EQ(
        pipeline.table().ControlUnitPrivileged(pipeline.get(), c.code, send.data(), c.sendSize,
                                               receive.data(), c.receiveSize, &received, &status),
        S_OK);

    EXPECT_EQ(status, 0u);
    EXPECT_EQ(received, reply.size());
    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), receive.begin()));
    const std::vector<RecordedRequest> sent = driver.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, c.code);
    // Only the first `sendSize` bytes may reach the driver. With a size of 3 the expected input is
    // {7, 6, 5}, and the remaining 4 and 3 must stay behind.
    EXPECT_EQ(sent[0].input, std::vector<uint8_t>(send.begin(), send.begin() + c.sendSize));
    EXPECT_EQ(sent[0].outputSize, c.receiveSize);
    EXPECT_TRUE(sent[0].overlapped);
    // The adapter cleared the first receive byte before forwarding.
    EXPECT_EQ(sent[0].outputBefore[0], 0);
}

INSTANTIATE_TEST_SUITE_P(SensorCodes, ForwardedRequest,
                         ::testing::Values(ForwardCase{"InformSensorImageSize",
                                                       IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, 5, 16},
                                           ForwardCase{"NotifyConnectEnrollPipe",
                                                       IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE, 1, 8},
                                           ForwardCase{"GetVersion", IOCTL_VENDOR_GETVERSION, 3,
                                                       32}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SecureCase {
    const char* name;
    USHORT flags;
    // Output buffer size, in bytes, that the driver must see for these flags.
    DWORD offered;
};

// Test names carry the case name, not its bytes.
void PrintTo(const SecureCase& c, std::ostream* os) {
    *os << c.name;
}

class SecureConnection : public ::testing::TestWithParam<SecureCase> {};

// Two calls on one pipeline are needed: the first leaves driver data in the answer buffer, and the
// second shows whether that data is gone before the next request goes out.
TEST_P(SecureConnection, OffersTheAnswerSizeTheFlagsAskFor) {
    const SecureCase& c = GetParam();
    ScriptedDriver driver;
    // A nonzero pattern, so that leftovers of the first answer would show up in the second
    // request's output buffer.
    driver.Answer(IOCTL_BIOMETRIC_CONNECT_SECURE, DriverReply::Ok(std::vector<uint8_t>(64, 0x77)));
    TestPipeline pipeline(driver.Handle());
    // Parameters followed by payload the service counts in PayloadSize.
    struct {
        WINBIO_SECURE_CONNECTION_PARAMS params;
        // PayloadSize is 12: the 8 bytes of `params` plus these 4. The driver must receive all 12,
        // so an adapter that sent only `sizeof(params)` would fail the input check below.
        uint8_t extra[4];
    } input = {{12, 2, c.flags}, {1, 2, 3, 4}};
    PWINBIO_SECURE_CONNECTION_DATA first = nullptr;
    PWINBIO_SECURE_CONNECTION_DATA second = nullptr;

    ASSERT_EQ(pipeline.table().ConnectSecure(pipeline.get(), &input.params, &first), S_OK);
    ASSERT_EQ(pipeline.table().ConnectSecure(pipeline.get(), &input.params, &second), S_OK);

    // Equal pointers mean the answer lives in one buffer held on the adapter's side, not in a
    // fresh allocation per call. A caller that needs the first answer has to copy it before
    // connecting again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(first)[0], 0x77);
    const std::vector<RecordedRequest> sent = driver.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].input, BytesOf(&input, 12));
    EXPECT_EQ(sent[0].outputSize, c.offered);
    EXPECT_TRUE(sent[0].overlapped);  // an OVERLAPPED of its own, waited for
    // Each call clears the answer buffer before the request.
    EXPECT_TRUE(std::all_of(sent[1].outputBefore.begin(), sent[1].outputBefore.end(),
                            [](uint8_t b) { return b == 0; }));
}

// Flags of 1 ask for the small answer of 52 bytes. The value 2 is included to show that a nonzero
// value other than 1 gets the same 3359 bytes as zero.
INSTANTIATE_TEST_SUITE_P(Flags, SecureConnection,
                         ::testing::Values(SecureCase{"FlagsZero", 0, 3359},
                                           SecureCase{"FlagsOne", 1, 52},
                                           SecureCase{"FlagsTwo", 2, 3359}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecureConnectionFailure, LeavesTheCallerPointingAtTheClearedBuffer) {
    ScriptedDriver driver;
    driver.Answer(IOCTL_BIOMETRIC_CONNECT_SECURE, DriverReply::Fail(ERROR_GEN_FAILURE));
    TestPipeline pipeline(driver.Handle());
    // PayloadSize is 8 here, the parameters alone with no trailing payload.
    const WINBIO_SECURE_CONNECTION_PARAMS params = {8, 1, 0};
    PWINBIO_SECURE_CONNECTION_DATA data = nullptr;
    EXPECT_EQ(pipeline.table().ConnectSecure(pipeline.get(), &params, &data),
              WINBIO_E_DEVICE_FAILURE);
    // `data` started as null, so a non-null value shows that the adapter sets the caller's pointer
    // even when the request fails. Callers must go by the result and not by the pointer.
    ASSERT_NE(data, nullptr);
}

}  // namespace
