// Answers laid out byte for byte as the driver contract has them; offsets are
// written out here rather than taken from the shared structures, so a layout
// fault in a shared header shows up.
#include <gtest/gtest.h>

#include "foundation/ioctl_codes.h"
#include "sim_test_support.h"

namespace {

using simtest::SimHarness;
using simtest::U16;
using simtest::U32;

// The answer is 1580 bytes with one four-byte format entry at 1576, so only the first of the three
// formats fits while the count at 1572 still says 3.
TEST(AnswerLayout, AttributesListTheFirstFormatAndCountThemAll) {
    qorsim::SimConfig config;
    config.supportedFormats = {{0x0011, 0x0022}, {0x001B, 0x0401}, {0x0033, 0x0044}};
    SimHarness h(config);
    std::vector<uint8_t> a;
    ASSERT_TRUE(h.Request(IOCTL_BIOMETRIC_GET_ATTRIBUTES, {}, 1580, &a).ok);
    EXPECT_EQ(U32(a, 0), 1580u);  // PayloadSize
    EXPECT_EQ(U32(a, 4), 0u);     // WinBioHresult S_OK
    EXPECT_EQ(U32(a, 16), 8u);    // SensorType fingerprint
    EXPECT_EQ(U16(a, 28), 'V');   // ManufacturerName, two bytes a character
    EXPECT_EQ(U16(a, 30), 'e');
    EXPECT_EQ(U32(a, 1572), 3u);     // SupportedFormatEntries
    EXPECT_EQ(U16(a, 1576), 0x11u);  // SupportedFormat[0].Owner
    EXPECT_EQ(U16(a, 1578), 0x22u);  // SupportedFormat[0].Type
}

// The 32-bit read at 1576 covers Owner and Type together, so both must be zero when the list is
// empty.
TEST(AnswerLayout, AttributesWithNoFormatReportNone) {
    qorsim::SimConfig config;
    config.supportedFormats.clear();
    SimHarness h(config);
    std::vector<uint8_t> a;
    ASSERT_TRUE(h.Request(IOCTL_BIOMETRIC_GET_ATTRIBUTES, {}, 1580, &a).ok);
    EXPECT_EQ(U32(a, 1572), 0u);
    EXPECT_EQ(U32(a, 1576), 0u);
}

// Both answers begin with their own size and a result code; status then adds the sensor state at
// offset 8.
TEST(AnswerLayout, ResetAndStatus) {
    SimHarness h;
    std::vector<uint8_t> reset, status;
    ASSERT_TRUE(h.Request(IOCTL_BIOMETRIC_RESET, {}, 8, &reset).ok);
    EXPECT_EQ(U32(reset, 0), 8u);
    EXPECT_EQ(U32(reset, 4), 0u);
    ASSERT_TRUE(h.Request(IOCTL_BIOMETRIC_GET_SENSOR_STATUS, {}, 20, &status).ok);
    EXPECT_EQ(U32(status, 0), 20u);
    EXPECT_EQ(U32(status, 4), 0u);
    EXPECT_EQ(U32(status, 8), 3u);  // WINBIO_SENSOR_READY
}

TEST(AnswerLayout, SecureConnectionAnswerFillsTheRequestedSize) {
    SimHarness h;
    for (const uint16_t flags : {0, 1, 2}) {
        // With flags 1 the answer is 52 bytes, leaving 32 after the 20-byte head; with flags 0 or
        // 2 it is 3359, leaving 3339. The sum check below holds the three certificate lengths to
        // exactly that remainder.
        const DWORD size = flags == 1 ? 52 : 3359;
        std::vector<uint8_t> d;
        // The eight input bytes are little-endian: size 8 in the first four, version 3 at offset
        // 4, flags at offset 6.
        const auto result = h.Request(IOCTL_BIOMETRIC_CONNECT_SECURE,
                                      {8, 0, 0, 0, 3, 0, uint8_t(flags), 0}, size, &d);
        ASSERT_TRUE(result.ok) << flags;
        EXPECT_EQ(result.bytes, size);
        EXPECT_EQ(U32(d, 0), size);   // Size
        EXPECT_EQ(U16(d, 4), 3u);     // Version echoed
        EXPECT_EQ(U16(d, 6), flags);  // Flags echoed
        // The three certificates fill what follows the 20-byte head exactly.
        EXPECT_EQ(20 + U32(d, 8) + U32(d, 12) + U32(d, 16), size);
    }
}

// Uses values that differ from one another for the counts, so fields written in the wrong order
// would fail the comparison.
TEST(AnswerLayout, EnrollNumHostUuidModeAndRoom) {
    qorsim::SimConfig config;
    config.enrollCount = 8;
    config.slotCount = 5;
    config.hostUuidFlag = true;
    config.secureConnectionMode = 1;
    SimHarness h(config);
    std::vector<uint8_t> out;
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_GETENROLLNUM, {}, 3, &out).ok);
    // The order is enroll count, slot count, then the host UUID flag as one byte.
    EXPECT_EQ(out, (std::vector<uint8_t>{8, 5, 1}));
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_GETHOSTUUID, {}, 16, &out).ok);
    EXPECT_EQ(out, std::vector<uint8_t>(config.hostUuid.begin(), config.hostUuid.end()));
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_NOTIFYSENSORMODE, {}, 1, &out).ok);
    EXPECT_EQ(out, std::vector<uint8_t>{1});
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ISFULLTEMPLATERECORD, {}, 1, &out).ok);
    EXPECT_NE(out[0], 0);

    // The answer is nonzero while a slot is free and 0 once none is. Filling exactly slotCount
    // slots, here 5, shows that the configured count decides it.
    qorsim::TemplateSlot used;
    used.inUse = true;
    for (size_t i = 0; i < 5; ++i) {
        h.sim.SeedTemplate(i, used);
    }
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ISFULLTEMPLATERECORD, {}, 1, &out).ok);
    EXPECT_EQ(out[0], 0);  // full
}

// The entry size follows from the flag: 3 leading bytes plus a 32-byte identity make 35, and the
// long form adds one zero byte and a 16-byte host UUID to make 52.
struct TableCase {
    const char* name;
    bool hostUuidFlag;
    size_t entrySize;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.name;
}

class TemplateTableTest : public ::testing::TestWithParam<TableCase> {};

// Only slot 2 is seeded, with free slots on both sides. Its entry must therefore start at 2 * 35 =
// 70 or 2 * 52 = 104, and a table that packed used entries at the front would fail.
TEST_P(TemplateTableTest, EntriesSitAtTheirSlots) {
    qorsim::SimConfig config;
    config.hostUuidFlag = GetParam().hostUuidFlag;
    SimHarness h(config);
    qorsim::TemplateSlot other;
    other.inUse = true;
    other.kind = 1;
    other.subFactor = 6;
    other.identity = simtest::Identity({0xA0, 0xA1, 0xA2});
    // Marks the last identity byte, which lands at entry offset 3 + 31 = 34, so a truncated
    // identity shows up.
    other.identity[31] = 0xAF;
    // Seeded for the short form as well, where the exact size check leaves no room for it. The
    // differing last byte marks the end of the UUID, at 36 + 15 = 51.
    other.hostUuid = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0x42};
    h.sim.SeedTemplate(2, other);

    const size_t entry = GetParam().entrySize;
    std::vector<uint8_t> t;
    const auto result =
        h.Request(IOCTL_VENDOR_GETFWTEMPLATE, {}, static_cast<DWORD>(10 * entry), &t);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.bytes, 10 * entry);
    for (size_t slot = 0; slot < 10; ++slot) {
        if (slot == 2) {
            continue;
        }
        // Free slots must be zero throughout, not just in the in-use byte, so stale data in an
        // unused entry fails too.
        for (size_t b = 0; b < entry; ++b) {
            ASSERT_EQ(t[slot * entry + b], 0) << "free slot " << slot << " byte " << b;
        }
    }
    const size_t at = 2 * entry;
    EXPECT_EQ(t[at + 0], 1);  // in use
    EXPECT_EQ(t[at + 1], 1);  // kind
    EXPECT_EQ(t[at + 2], 6);  // sub-factor
    EXPECT_EQ(t[at + 3], 0xA0);
    EXPECT_EQ(t[at + 5], 0xA2);
    EXPECT_EQ(t[at + 34], 0xAF);
    if (GetParam().hostUuidFlag) {
        EXPECT_EQ(t[at + 35], 0);
        EXPECT_EQ(t[at + 36], 9);
        EXPECT_EQ(t[at + 51], 0x42);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, TemplateTableTest,
                         ::testing::Values(TableCase{"Short", false, 35},
                                           TableCase{"WithHost", true, 52}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerLayout, PassThroughAnswers) {
    qorsim::SimConfig config;
    config.version = "QorSim 2.5.1";
    // Four different bytes, so a value stored in the wrong byte order cannot compare equal.
    config.identifyTimeMs = 0x01020304;
    config.verifyTimeMs = 77;
    SimHarness h(config);
    std::vector<uint8_t> out;
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_GETVERSION, {}, 32, &out).ok);
    // The expected answer is the text followed by zeros up to all 32 bytes, so the unused tail is
    // compared as well.
    std::vector<uint8_t> version(32, 0);
    std::copy(config.version.begin(), config.version.end(), version.begin());
    EXPECT_EQ(out, version);

    ASSERT_TRUE(h.Request(IOCTL_VENDOR_GETIDENTIFYTIME, {}, 4, &out).ok);
    EXPECT_EQ(U32(out, 0), 0x01020304u);
    // Asks with 16 bytes of room for a 4-byte value: the larger buffer is accepted, but the
    // reported count stays at 4.
    const auto verify = h.Request(IOCTL_VENDOR_GETVERIFYTIME, {}, 16, &out);
    ASSERT_TRUE(verify.ok);
    EXPECT_EQ(verify.bytes, 4u);
    EXPECT_EQ(U32(out, 0), 77u);
    EXPECT_EQ(out[4], 0xCD);  // nothing written past the value
}

// Forty characters do not fit in 32 bytes: the text is cut to 31, so byte 30 is still a letter and
// byte 31 is the terminator.
TEST(AnswerLayout, LongVersionKeepsATerminatingZero) {
    qorsim::SimConfig config;
    config.version = std::string(40, 'v');
    SimHarness h(config);
    std::vector<uint8_t> out;
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_GETVERSION, {}, 32, &out).ok);
    EXPECT_EQ(out[30], 'v');
    EXPECT_EQ(out[31], 0);
}

}  // namespace
