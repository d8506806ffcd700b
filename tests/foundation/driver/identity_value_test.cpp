/*
 * Tests the conversion between a WINBIO_IDENTITY and the fixed-size value exchanged with the chip,
 * and the text forms of UUIDs and bytes. Encoding picks the layout from the identity's type and
 * zeroes the output when it refuses. Each decoder sets the type itself and must overwrite an
 * identity full of garbage. Inputs use distinct byte patterns, so a shifted, reversed or overlong
 * copy shows up.
 */
#include "foundation/identity_value.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "foundation/hex_text.h"

namespace {

using Value = std::array<uint8_t, kIdentityValueSize>;

WINBIO_IDENTITY SidOfSize(ULONG size) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = size;
    // Fills the whole array, not just size bytes, so an encoder that ignores Size would copy
    // visible non-zero bytes.
    for (ULONG i = 0; i < SECURITY_MAX_SID_SIZE; ++i) {
        identity.Value.AccountSid.Data[i] = static_cast<UCHAR>(0xA0 + i);
    }
    return identity;
}

GUID VectorGuid() {
    GUID guid{};
    // The fields are chosen so that the encoded bytes read 1 to 16. In memory Data1 lies as 04 03
    // 02 01 on a little-endian machine, so a plain copy would fail.
    guid.Data1 = 0x01020304;
    guid.Data2 = 0x0506;
    guid.Data3 = 0x0708;
    for (int i = 0; i < 8; ++i) {
        guid.Data4[i] = static_cast<UCHAR>(9 + i);
    }
    return guid;
}

TEST(IdentityValue, SidIsItsBytesThenZeros) {
    for (ULONG size : {24u, 28u, 32u}) {
        SCOPED_TRACE(size);
        Value out;
        out.fill(0xEE);
        ASSERT_TRUE(EncodeIdentityValue(SidOfSize(size), out.data()));
        for (ULONG i = 0; i < kIdentityValueSize; ++i) {
            // For size 24, byte 23 is 0xB7 and bytes 24 to 31 are 0, replacing the 0xEE fill.
            EXPECT_EQ(out[i], i < size ? 0xA0 + i : 0) << "byte " << i;
        }
    }
}

TEST(IdentityValue, SidLargerThanTheFieldIsRefusedAndNothingLeaks) {
    Value out;
    out.fill(0xEE);
    // One byte more than the 32-byte field holds.
    EXPECT_FALSE(EncodeIdentityValue(SidOfSize(33), out.data()));
    EXPECT_EQ(out, Value{});
}

TEST(IdentityValue, GuidIsSentMostSignificantByteFirst) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_GUID;
    identity.Value.TemplateGuid = VectorGuid();
    Value out;
    ASSERT_TRUE(EncodeIdentityValue(identity, out.data()));
    for (size_t i = 0; i < kIdentityValueSize; ++i) {
        EXPECT_EQ(out[i], i < 16 ? i + 1 : 0) << "byte " << i;
    }

    WINBIO_IDENTITY decoded;
    // Decoding must undo the byte swap, which gives back the original GUID in memory order.
    DecodeGuid(out.data(), &decoded);
    EXPECT_EQ(decoded.Type, static_cast<ULONG>(WINBIO_ID_TYPE_GUID));
    EXPECT_EQ(std::memcmp(&decoded.Value.TemplateGuid, &identity.Value.TemplateGuid, 16), 0);
}

TEST(IdentityValue, SecureIdIsCopiedAsItIs) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_SECURE_ID;
    for (size_t i = 0; i < kIdentityValueSize; ++i) {
        identity.Value.SecureId[i] = static_cast<UCHAR>(0xFF - i);
    }
    Value out;
    ASSERT_TRUE(EncodeIdentityValue(identity, out.data()));
    EXPECT_EQ(std::memcmp(out.data(), identity.Value.SecureId, kIdentityValueSize), 0);
}

TEST(IdentityValue, OtherTypesHaveNoEncoding) {
    for (ULONG type : {ULONG{WINBIO_ID_TYPE_NULL}, ULONG{WINBIO_ID_TYPE_WILDCARD}, ULONG{5}}) {
        WINBIO_IDENTITY identity{};
        identity.Type = type;
        identity.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
        // Left uninitialized: the zeros checked below have to come from the refusing call.
        Value out;
        EXPECT_FALSE(EncodeIdentityValue(identity, out.data())) << type;
        EXPECT_EQ(out, Value{});
    }
}

TEST(IdentityValue, ChipAnswersDecodeIntoClearedIdentities) {
    Value value;
    for (size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<uint8_t>(i + 1);
    }
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0x5A, sizeof(identity));
    DecodeSid28(value.data(), &identity);
    EXPECT_EQ(identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_SID));
    EXPECT_EQ(identity.Value.AccountSid.Size, 28u);
    EXPECT_EQ(std::memcmp(identity.Value.AccountSid.Data, value.data(), 28), 0);
    // The source bytes here are 29 to 32 and the old contents 0x5A, so zeros prove both that the
    // copy stops at 28 and that the rest was cleared.
    for (size_t i = 28; i < SECURITY_MAX_SID_SIZE; ++i) {
        EXPECT_EQ(identity.Value.AccountSid.Data[i], 0) << "byte " << i;
    }

    std::memset(&identity, 0x5A, sizeof(identity));
    DecodeSecureId(value.data(), &identity);
    EXPECT_EQ(identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_SECURE_ID));
    EXPECT_EQ(std::memcmp(identity.Value.SecureId, value.data(), 32), 0);
}

TEST(IdentityValue, SidTailTellsA28ByteSidFromAnythingLonger) {
    Value value{};
    // Byte 27 is the last one of a 28-byte SID and must not count as part of the tail.
    value[27] = 1;
    EXPECT_TRUE(HasZeroSidTail(value.data()));
    for (size_t i = 28; i < 32; ++i) {
        Value tail{};
        tail[i] = 1;
        EXPECT_FALSE(HasZeroSidTail(tail.data())) << "byte " << i;
    }
}

TEST(HexText, HostUuidAndByteStrings) {
    uint8_t uuid[16];
    for (int i = 0; i < 16; ++i) {
        // Gives 0x00, 0x11 up to 0xFF, so each byte shows as a doubled digit and its place in the
        // text is easy to see.
        uuid[i] = static_cast<uint8_t>(i * 17);
    }
    char text[kHostUuidTextSize];
    FormatHostUuid(uuid, text);
    EXPECT_STREQ(text, "00112233-4455-6677-8899-aabbccddeeff");

    // Exactly four pairs and the terminator.
    char hex[9];
    const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x12};
    FormatHexBytes(bytes, 4, hex, sizeof(hex));
    EXPECT_STREQ(hex, "000fa0ff");
    // A short output buffer is never overrun: whole pairs only.
    char small[6];
    // Two pairs and the terminator take 5 of the 6 chars; a third pair would need 7.
    FormatHexBytes(bytes, 5, small, sizeof(small));
    EXPECT_STREQ(small, "000f");
}

}  // namespace
