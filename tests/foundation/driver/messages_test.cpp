/*
 * Tests the byte layouts exchanged with the driver: the capture parameters sent, and the capture
 * answer, sensor attributes and template table received. Offsets, sizes and counts in an answer
 * are treated as untested input, so the cases sit on both sides of each buffer limit and include
 * values that overflow 32 bits. Readers return an empty optional instead of reading outside the
 * buffer. The template tests build a table with known bytes and read it back through a view.
 */
#include "foundation/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Writes in host byte order at any alignment. The caller must leave room for 4 bytes at the
// offset; nothing checks it.
void PutU32(std::vector<uint8_t>& buffer, size_t at, uint32_t value) {
    std::memcpy(buffer.data() + at, &value, sizeof(value));
}

TEST(CaptureParameters, BytesAtTheirContractOffsets) {
    WINBIO_UUID vendor{};
    vendor.Data1 = 0x11223344;
    const WINBIO_CAPTURE_PARAMETERS parameters =
        MakeCaptureParameters(WINBIO_PURPOSE_ENROLL, {0x001B, 0x0401}, vendor);
    uint8_t raw[32];
    // Has to stop the test on a mismatch, since the copy below reads sizeof(raw) bytes from the
    // structure.
    ASSERT_EQ(sizeof(parameters), sizeof(raw));
    std::memcpy(raw, &parameters, sizeof(raw));
    EXPECT_EQ(raw[0], 32);
    EXPECT_EQ(raw[4], WINBIO_PURPOSE_ENROLL);
    EXPECT_EQ(raw[6], 0x1B);
    EXPECT_EQ(raw[7], 0x00);
    EXPECT_EQ(raw[8], 0x01);
    EXPECT_EQ(raw[9], 0x04);
    // Data1 is stored low byte first, so 0x11223344 puts 0x44 at 12 and 0x11 at 15.
    EXPECT_EQ(raw[12], 0x44);
    EXPECT_EQ(raw[15], 0x11);
    EXPECT_EQ(raw[28], 0x20);
    // Padding is zero, not stack garbage, since the driver sees every byte.
    for (size_t at : {5u, 10u, 11u, 29u, 30u, 31u}) {
        EXPECT_EQ(raw[at], 0) << "byte " << at;
    }
}

TEST(CaptureAnswer, StatusIsReadOnlyInsideTheBuffer) {
    struct Case {
        // 84 is the last good value: 20 + 84 + 56 = 160, the final byte of 161. 0xFFFFFFB4 plus 76
        // wraps to 0 in 32 bits and would look valid, so the sum must not be cut.
        uint32_t standardOffset;
        bool readable;
    };
    // The status sits at 20 + offset + 56; the buffer holds 161 bytes.
    const Case cases[] = {
        {80, true},  {84, true},    {0, true},           {85, false},
        {86, false}, {4096, false}, {0xFFFFFFFF, false}, {0xFFFFFFB4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standardOffset);
        std::vector<uint8_t> buffer(kCaptureBufferSize, 0);
        PutU32(buffer, 32, c.standardOffset);
        if (c.readable) {
            buffer[20 + c.standardOffset + 56] = 0x5C;
        }
        const auto status = ReadCaptureStatus(buffer.data(), buffer.size());
        ASSERT_EQ(status.has_value(), c.readable);
        if (c.readable) {
            EXPECT_EQ(*status, 0x5C);
        }
    }
    EXPECT_FALSE(ReadCaptureStatus(nullptr, 161).has_value());
    // The offset field takes bytes 32 to 35, so at 35 bytes the field itself is incomplete.
    std::vector<uint8_t> tooShort(35, 0);
    EXPECT_FALSE(ReadCaptureStatus(tooShort.data(), tooShort.size()).has_value());
}

TEST(CaptureAnswer, SampleSizeIsBoundedByTheRoomAfterTheHead) {
    // 161 bytes less the 20 before the sample leave 141, so 142 is the first size refused. Adding
    // 20 to 0xFFFFFFFF in 32 bits would wrap to 19.
    for (uint32_t size : {0u, 137u, 141u, 142u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> buffer(kCaptureBufferSize, 0);
        PutU32(buffer, 16, size);
        const auto read = ReadCaptureSampleSize(buffer.data(), buffer.size());
        ASSERT_EQ(read.has_value(), size <= 141);
        if (read) {
            EXPECT_EQ(*read, size);
        }
    }
}

TEST(Attributes, OnlyTheEntryTheAnswerHoldsIsReadable) {
    WINBIO_SENSOR_ATTRIBUTES attributes{};
    for (DWORD entries : {0u, 1u, 2u, 1000u}) {
        attributes.SupportedFormatEntries = entries;
        // The structure has room for one entry, so a larger claimed count is capped at 1.
        EXPECT_EQ(ReadableFormatEntries(attributes), entries == 0 ? 0u : 1u) << entries;
    }
}

std::vector<uint8_t> TableOf(uint32_t fingers, bool hostUuid) {
    std::vector<uint8_t> table(FwTemplateTableSize(fingers, hostUuid));
    const size_t entrySize = FwTemplateEntrySize(hostUuid);
    for (uint32_t i = 0; i < fingers; ++i) {
        uint8_t* entry = table.data() + i * entrySize;
        // In-use, kind and sub-factor take bytes 0 to 2 and the identity 3 to 34, which makes 35
        // bytes. The long form adds a byte left at 0 and a UUID from 36, which makes 52.
        entry[0] = (i % 2 == 0) ? 1 : 0;
        entry[1] = static_cast<uint8_t>(i % 3);
        entry[2] = static_cast<uint8_t>(i + 1);
        // The fill depends on the index, so a view using the wrong entry size reads a neighbour's
        // bytes and fails.
        std::memset(entry + 3, static_cast<int>(0x40 + i), 32);
        if (hostUuid) {
            std::memset(entry + 36, static_cast<int>(0x80 + i), 16);
        }
    }
    return table;
}

TEST(FwTemplateTable, BothEntryFormsAndTheirFields) {
    for (bool hostUuid : {false, true}) {
        SCOPED_TRACE(hostUuid);
        const std::vector<uint8_t> table = TableOf(5, hostUuid);
        EXPECT_EQ(table.size(), hostUuid ? 260u : 175u);
        FwTemplateTable view(table.data(), table.size(), hostUuid);
        ASSERT_EQ(view.Count(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const auto entry = view.Entry(i);
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->InUse, i % 2 == 0);
            EXPECT_EQ(entry->Kind, i % 3);
            EXPECT_EQ(entry->SubFactor, i + 1);
            EXPECT_EQ(entry->Identity[0], 0x40 + i);
            EXPECT_EQ(entry->Identity[31], 0x40 + i);
            if (hostUuid) {
                ASSERT_NE(entry->HostUuid, nullptr);
                EXPECT_EQ(entry->HostUuid[0], 0x80 + i);
                EXPECT_EQ(entry->HostUuid[15], 0x80 + i);
            } else {
                EXPECT_EQ(entry->HostUuid, nullptr);
            }
        }
        EXPECT_FALSE(view.Entry(5).has_value());
    }
}

TEST(FwTemplateTable, InUseMeansExactlyOne) {
    std::vector<uint8_t> table(35, 0);
    // The view reads the caller's buffer without a copy, which lets the loop below change the
    // table under it. The buffer must outlive the view.
    FwTemplateTable view(table.data(), table.size(), false);
    for (uint8_t value : {0, 2, 0xFF}) {
        table[0] = value;
        EXPECT_FALSE(view.Entry(0)->InUse) << int{value};
    }
    table[0] = 1;
    EXPECT_TRUE(view.Entry(0)->InUse);
}

TEST(FwTemplateTable, APartialEntryIsNeverRead) {
    // Two whole entries of 52 bytes and a third that lacks its last byte.
    std::vector<uint8_t> table(2 * 52 + 51, 1);
    FwTemplateTable view(table.data(), table.size(), true);
    EXPECT_EQ(view.Count(), 2u);
    EXPECT_FALSE(view.Entry(2).has_value());
    // The size alone would mean ten entries of 35 bytes; the null pointer has to win.
    FwTemplateTable empty(nullptr, 350, false);
    EXPECT_EQ(empty.Count(), 0u);
}

TEST(FwTemplateTable, HostUuidComparesBothHalves) {
    uint8_t host[16];
    for (int i = 0; i < 16; ++i) {
        host[i] = static_cast<uint8_t>(i);
    }
    uint8_t entry[16];
    std::memcpy(entry, host, 16);
    EXPECT_TRUE(HostUuidEquals(entry, host));
    // The first and last byte of each 8-byte half, so a comparison that skips one half or stops
    // short is caught.
    for (int i : {0, 7, 8, 15}) {
        std::memcpy(entry, host, 16);
        entry[i] ^= 0x80;
        EXPECT_FALSE(HostUuidEquals(entry, host)) << "byte " << i;
    }
}

}  // namespace
