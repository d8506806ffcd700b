// The simulated driver answers every request that keeps the contract and
// refuses, without touching the output or the chip, every one that breaks it.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "foundation/ioctl_codes.h"
#include "sim/firmware_image.h"
#include "sim_test_support.h"

namespace {

using simtest::IoResult;
using simtest::SimHarness;

// Runs one table of requests against a simulated device twice, first with the sizes a good request
// has, then with the wrong sizes listed for it. Cases() builds the rows, and both table tests take
// one row at a time on a new SimHarness, calling the row's prepare hook first where the request
// needs an enrollment under way. Another test compares the table with the lists of request codes,
// so a code added there without a row fails. The remaining tests cover unknown codes, null buffers
// with a non-zero size, a size field that disagrees with the bytes sent, and requests a
// configuration flag switches off.
struct Shape {
    DWORD inputSize;
    DWORD outputSize;
    DWORD error;  // expected refusal
};

// The input also serves as the base for the refused shapes, which resize it. The output size and
// the answer size are kept apart because a good request may return fewer bytes than it was
// offered: GetVerifyTime offers 8 and gets 4, NotifyConnectEnrollPipe offers 4 and gets 0.
struct ContractCase {
    const char* name;
    DWORD code;
    std::vector<uint8_t> input;  // a well-formed input
    DWORD outputSize;            // the contract's output
    DWORD answerBytes;           // bytes a good request returns
    std::vector<Shape> refused;  // broken shapes
    // Brings a new device into the state the request needs. Null, the default, means that the
    // request is answered on a new device as it is.
    std::function<void(SimHarness&)> prepare = nullptr;
};

// The first four bytes hold the structure's own size, 8, low byte first. Of the flags just the low
// byte is sent, so a value above 255 would lose its upper part.
std::vector<uint8_t> SecureParams(uint16_t flags) {
    return {8, 0, 0, 0, 1, 0, uint8_t(flags), 0};
}

// One sub-factor byte and a 32-byte identity make the 33 bytes that both commit requests take. The
// copy does not check the end of the message, so the identity must fit the 32 bytes left after the
// first.
std::vector<uint8_t> Commit() {
    std::vector<uint8_t> message(33, 0);
    message[0] = 1;
    const auto sid = simtest::AccountSid(1001);
    std::copy(sid.begin(), sid.end(), message.begin() + 1);
    return message;
}

// A failed ASSERT leaves this helper but not the test that called it, so the test body still goes
// on to its own request.
void EnrollOneSample(SimHarness& h) {
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLBEGIN, {}, 0).ok);
    ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, 4), 0);
}

// A secure commit ends only an authenticated enrollment.
void EnrollOneAuthenticatedSample(SimHarness& h) {
    // This begin answers with a 32-byte nonce, so the buffer must have that size even though the
    // nonce is not used here.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLBEGINAUTH, {}, 32).ok);
    ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, 4), 0);
}

// The duplicate check belongs to an enrollment in progress.
void BeginPlainEnrollment(SimHarness& h) {
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLBEGIN, {}, 0).ok);
}

// In the rows below, P goes with an input of the wrong size or an output buffer that is too large,
// and B with an output buffer that is too small.
constexpr DWORD P = ERROR_INVALID_PARAMETER;
constexpr DWORD B = ERROR_INSUFFICIENT_BUFFER;

// Each refused shape differs from the good request in one of the two sizes, so the expected error
// can be traced to that size. GetAttributes takes no input and 1580 bytes of output: 1 byte of
// input gives P, 1579 bytes of output give B and 1581 give P.
std::vector<ContractCase> Cases() {
    // Two rows share the secure connect code because the flag in the input picks the answer size:
    // 52 bytes are too few with flag 0, and 3359 are too many with flag 1. A row with an empty
    // refused list still goes through the second test, which then expects no request at all.
    return {
        {"GetAttributes",
         IOCTL_BIOMETRIC_GET_ATTRIBUTES,
         {},
         1580,
         1580,
         {{1, 1580, P}, {0, 1579, B}, {0, 1581, P}}},
        {"Reset", IOCTL_BIOMETRIC_RESET, {}, 8, 8, {{1, 8, P}, {0, 7, B}, {0, 9, P}}},
        {"GetSensorStatus",
         IOCTL_BIOMETRIC_GET_SENSOR_STATUS,
         {},
         20,
         20,
         {{1, 20, P}, {0, 19, B}, {0, 21, P}}},
        {"ConnectSecureLong",
         IOCTL_BIOMETRIC_CONNECT_SECURE,
         SecureParams(0),
         3359,
         3359,
         {{7, 3359, P}, {8, 3358, B}, {8, 3360, P}, {8, 52, B}}},
        {"ConnectSecureShort",
         IOCTL_BIOMETRIC_CONNECT_SECURE,
         SecureParams(1),
         52,
         52,
         {{8, 51, B}, {8, 53, P}, {8, 3359, P}}},
        {"EnrollBeginAuth",
         IOCTL_VENDOR_ENROLLBEGINAUTH,
         {},
         32,
         32,
         {{1, 32, P}, {0, 31, B}, {0, 33, P}}},
        {"EnrollCommitSecure",
         IOCTL_VENDOR_ENROLLCOMMITSECURE,
         Commit(),
         0,
         0,
         {{32, 0, P}, {34, 0, P}, {33, 1, P}},
         EnrollOneAuthenticatedSample},
        {"IdentifyAuth",
         IOCTL_VENDOR_IDENTIFYAUTH,
         std::vector<uint8_t>(32, 7),
         66,
         66,
         {{33, 66, P}, {32, 65, B}, {32, 67, P}}},
        {"EnrollBegin", IOCTL_VENDOR_ENROLLBEGIN, {}, 0, 0, {{1, 0, P}, {0, 1, P}}},
        {"EnrollCommit",
         IOCTL_VENDOR_ENROLLCOMMIT,
         Commit(),
         0,
         0,
         {{32, 0, P}, {34, 0, P}, {33, 1, P}},
         EnrollOneSample},
        {"IdentifyFeature",
         IOCTL_VENDOR_IDENTIFYFEATURE,
         {},
         34,
         34,
         {{1, 34, P}, {0, 33, B}, {0, 35, P}}},
        {"AcceptSample",
         IOCTL_VENDOR_ACCEPTSAMPLE,
         {WINBIO_PURPOSE_IDENTIFY},
         1,
         1,
         {{0, 1, P}, {2, 1, P}, {1, 0, B}, {1, 2, P}}},
        {"DeleteRecord", IOCTL_VENDOR_DELETERECORD, {0}, 0, 0, {{0, 0, P}, {2, 0, P}, {1, 1, P}}},
        {"GetFwTemplate",
         IOCTL_VENDOR_GETFWTEMPLATE,
         {},
         350,
         350,
         {{1, 350, P}, {0, 349, B}, {0, 351, P}, {0, 520, P}}},
        {"GetEnrollNum", IOCTL_VENDOR_GETENROLLNUM, {}, 3, 3, {{1, 3, P}, {0, 2, B}, {0, 4, P}}},
        {"GetHostUuid", IOCTL_VENDOR_GETHOSTUUID, {}, 16, 16, {{1, 16, P}, {0, 15, B}, {0, 17, P}}},
        {"CheckForDuplicate",
         IOCTL_VENDOR_CHECKFORDUPLICATE,
         {0},
         34,
         34,
         {{0, 34, P}, {2, 34, P}, {1, 33, B}, {1, 35, P}},
         BeginPlainEnrollment},
        {"IsFullTemplateRecord",
         IOCTL_VENDOR_ISFULLTEMPLATERECORD,
         {},
         1,
         1,
         {{1, 1, P}, {0, 0, B}, {0, 2, P}}},
        {"NotifySensorMode",
         IOCTL_VENDOR_NOTIFYSENSORMODE,
         {},
         1,
         1,
         {{1, 1, P}, {0, 0, B}, {0, 2, P}}},
        {"InformSensorImageSize", IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, {0, 1, 0, 0}, 0, 0, {}},
        {"NotifyConnectEnrollPipe",
         IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE,
         {1},
         4,
         0,
         {{0, 4, P}, {2, 4, P}}},
        {"GetIdentifyTime", IOCTL_VENDOR_GETIDENTIFYTIME, {}, 4, 4, {{0, 3, B}}},
        {"GetVerifyTime", IOCTL_VENDOR_GETVERIFYTIME, {}, 8, 4, {{0, 3, B}}},
        {"GetVersion", IOCTL_VENDOR_GETVERSION, {}, 32, 32, {{0, 31, B}, {0, 33, P}}},
        {"DownloadFirmware",
         IOCTL_VENDOR_DOWNLOADFW,
         qorsim::BuildFirmwareImage({1, 2, 3}),
         0,
         0,
         {}},
    };
}

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ContractCase& c, std::ostream* out) {
    *out << c.name;
}

// Holds no device itself. The test bodies build their own, so nothing one row stores can reach the
// next.
class ContractTest : public ::testing::TestWithParam<ContractCase> {};

TEST_P(ContractTest, AnswersTheContractShape) {
    const ContractCase& c = GetParam();
    SimHarness h;
    // Calling an empty std::function throws, so rows without a hook must skip the call.
    if (c.prepare) {
        c.prepare(h);
    }
    std::vector<uint8_t> output;
    const IoResult result = h.Request(c.code, c.input, c.outputSize, &output);
    // Stops here on a refusal, because the byte count says something about the answer just when
    // there is one.
    ASSERT_TRUE(result.ok) << "refused with " << result.error;
    EXPECT_EQ(result.bytes, c.answerBytes);
}

TEST_P(ContractTest, RefusesBrokenShapesWithoutWritingOrActing) {
    const ContractCase& c = GetParam();
    SimHarness h;
    if (c.prepare) {
        c.prepare(h);
    }
    // Taken after the prepare hook, so that whatever the hook changed does not count as an effect
    // of the refused requests.
    const auto slotsBefore = h.sim.Templates();
    for (const Shape& shape : c.refused) {
        std::vector<uint8_t> input = c.input;
        // Cuts the good input at its end or pads it with zeros, leaving the other bytes valid.
        // Secure parameters cut to 7 bytes still state a size of 8, and a commit grown to 34 bytes
        // still starts with a good message.
        input.resize(shape.inputSize, 0);
        std::vector<uint8_t> output;
        const IoResult result = h.Request(c.code, input, shape.outputSize, &output);
        EXPECT_FALSE(result.ok) << "in " << shape.inputSize << " out " << shape.outputSize;
        EXPECT_EQ(result.error, shape.error)
            << "in " << shape.inputSize << " out " << shape.outputSize;
        // The buffer must come back at its full size with the 0xCD fill intact. For an output size
        // of 0 both sides are empty.
        EXPECT_EQ(output, std::vector<uint8_t>(shape.outputSize, 0xCD));
    }
    // A refused commit stores nothing; a refused begin leaves the enrollment alone.
    EXPECT_EQ(h.sim.Templates().size(), slotsBefore.size());
    // A commit that was refused but still acted would show up here as a slot newly in use.
    for (size_t i = 0; i < slotsBefore.size(); ++i) {
        EXPECT_EQ(h.sim.Templates()[i].inUse, slotsBefore[i].inUse);
    }
    // Refused requests are counted too. A prepare hook must therefore not send the row's own code,
    // or this total would be too high.
    EXPECT_EQ(h.sim.CountRequests(c.code), c.refused.size());
}

// The row name becomes part of the test name, so it must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(EveryRequest, ContractTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Contract, TableCoversEveryCodeButTheCapture) {
    // A set, since several rows may use the same code.
    std::set<DWORD> covered;
    for (const ContractCase& c : Cases()) {
        covered.insert(c.code);
    }
    for (DWORD code : kStandardIoctls) {
        // The capture request is the one standard code allowed to have no row here.
        EXPECT_TRUE(code == IOCTL_BIOMETRIC_CAPTURE_DATA || covered.count(code)) << code;
    }
    for (DWORD code : kVendorIoctls) {
        EXPECT_TRUE(covered.count(code)) << std::hex << code;
    }
}

TEST(Contract, UnknownCodesAreInvalidFunctions) {
    SimHarness h;
    // Having a name is no sign of support: IOCTL_BIOMETRIC_VENDOR must fail just like the codes
    // built from bare numbers.
    const DWORD unknown[] = {IOCTL_BIOMETRIC_VENDOR, BiometricCtlCode(0x003), VendorCtlCode(0x801),
                             VendorCtlCode(0x832), 0x00220000};
    for (DWORD code : unknown) {
        const IoResult result = h.Request(code, {}, 0);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_INVALID_FUNCTION)) << std::hex << code;
    }
}

TEST(Contract, BufferMissingForItsSizeIsRefused) {
    SimHarness h;
    DWORD bytes = 0;
    // Three bytes is the size GetEnrollNum accepts, so the null pointer is the one thing wrong
    // with this call.
    EXPECT_FALSE(DeviceIoControl(h.device, IOCTL_VENDOR_GETENROLLNUM, nullptr, 0, nullptr, 3,
                                 &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // With a good input, an output size of 0 gives ERROR_INSUFFICIENT_BUFFER, as the AcceptSample
    // row shows. Expecting the other error here fixes the order: the missing input is judged
    // before the output size.
    EXPECT_FALSE(DeviceIoControl(h.device, IOCTL_VENDOR_ACCEPTSAMPLE, nullptr, 1, nullptr, 0,
                                 &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Contract, SecureConnectionParametersMustStateTheirOwnSize) {
    SimHarness h;
    std::vector<uint8_t> params = SecureParams(0);
    params[0] = 12;  // PayloadSize says 12, 8 bytes sent
    // Both buffer sizes match the ConnectSecureLong row, which leaves the stated size as the
    // reason for the refusal.
    const IoResult result = h.Request(IOCTL_BIOMETRIC_CONNECT_SECURE, params, 3359);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// One request that a chip may lack, with the switch that takes it away. The switch is a pointer to
// a bool member, so a single test body can set a different field for each row.
struct UnsupportedCase {
    const char* name;
    bool qorsim::SimConfig::*flag;
    DWORD code;
    std::vector<uint8_t> input;
    DWORD outputSize;
};

void PrintTo(const UnsupportedCase& c, std::ostream* out) {
    *out << c.name;
}

class UnsupportedTest : public ::testing::TestWithParam<UnsupportedCase> {};

TEST_P(UnsupportedTest, ChipWithoutTheRequestCallsItInvalidFunction) {
    const UnsupportedCase& c = GetParam();
    SimHarness supported;
    // Shows first that the default chip answers the very same request, so the refusal below must
    // come from the flag.
    EXPECT_TRUE(supported.Request(c.code, c.input, c.outputSize).ok);

    qorsim::SimConfig config;
    // Member access binds tighter than the pointer-to-member operator, so this reads as
    // config.*(c.flag). The other fields keep their defaults.
    config.*c.flag = true;
    SimHarness h(config);
    const IoResult result = h.Request(c.code, c.input, c.outputSize);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_INVALID_FUNCTION));
}

INSTANTIATE_TEST_SUITE_P(
    OptionalRequests, UnsupportedTest,
    ::testing::Values(UnsupportedCase{"GetEnrollNum",
                                      &qorsim::SimConfig::getEnrollNumUnsupported,
                                      IOCTL_VENDOR_GETENROLLNUM,
                                      {},
                                      3},
                      UnsupportedCase{"DeleteAll",
                                      &qorsim::SimConfig::deleteAllUnsupported,
                                      IOCTL_VENDOR_DELETERECORD,
                                      {0xFF},
                                      0},
                      UnsupportedCase{"NotifySensorMode",
                                      &qorsim::SimConfig::notifySensorModeUnsupported,
                                      IOCTL_VENDOR_NOTIFYSENSORMODE,
                                      {},
                                      1},
                      UnsupportedCase{"GetFwTemplate",
                                      &qorsim::SimConfig::getFwTemplateUnsupported,
                                      IOCTL_VENDOR_GETFWTEMPLATE,
                                      {},
                                      350}),
    [](const auto& info) { return std::string(info.param.name); });

// Deleting one slot and deleting all share a request code and differ in the input byte, where 0xFF
// means all. The flag must switch off that one value and not the whole code.
TEST(Contract, DeleteBySlotStaysSupportedWhenDeleteAllIsNot) {
    qorsim::SimConfig config;
    config.deleteAllUnsupported = true;
    SimHarness h(config);
    qorsim::TemplateSlot slot;
    slot.inUse = true;
    // Fills the slot first, so that finding it free afterwards proves the deletion took place.
    h.sim.SeedTemplate(3, slot);
    EXPECT_TRUE(h.Request(IOCTL_VENDOR_DELETERECORD, {3}, 0).ok);
    EXPECT_FALSE(h.sim.Templates()[3].inUse);
}

}  // namespace
