/*
 * Converts identities to and from a value of kIdentityValueSize bytes. Encoding picks the layout
 * by identity type and leaves unused bytes zero. The value carries neither the type nor a SID's
 * length, so the caller has to know which decoder fits.
 */
#include "foundation/identity_value.h"

#include <cstring>

// The integer fields go out high byte first whatever the machine's byte order: a Data1 of
// 0x12345678 becomes 12 34 56 78. Data4 is a byte array already and keeps its order.
void EncodeGuidBytes(const GUID& guid, uint8_t out[16]) {
    out[0] = static_cast<uint8_t>(guid.Data1 >> 24);
    out[1] = static_cast<uint8_t>(guid.Data1 >> 16);
    out[2] = static_cast<uint8_t>(guid.Data1 >> 8);
    out[3] = static_cast<uint8_t>(guid.Data1);
    out[4] = static_cast<uint8_t>(guid.Data2 >> 8);
    out[5] = static_cast<uint8_t>(guid.Data2);
    out[6] = static_cast<uint8_t>(guid.Data3 >> 8);
    out[7] = static_cast<uint8_t>(guid.Data3);
    std::memcpy(out + 8, guid.Data4, sizeof(guid.Data4));
}

GUID DecodeGuidBytes(const uint8_t in[16]) {
    GUID guid;
    // Widened before the shift: as an int, a byte of 0x80 or more moved up by 24 would reach the
    // sign bit.
    guid.Data1 = (ULONG{in[0]} << 24) | (ULONG{in[1]} << 16) | (ULONG{in[2]} << 8) | in[3];
    guid.Data2 = static_cast<USHORT>((in[4] << 8) | in[5]);
    guid.Data3 = static_cast<USHORT>((in[6] << 8) | in[7]);
    std::memcpy(guid.Data4, in + 8, sizeof(guid.Data4));
    return guid;
}

// When this returns false, for a SID that is too long or another identity type, out is all zero.
bool EncodeIdentityValue(const WINBIO_IDENTITY& identity, uint8_t out[kIdentityValueSize]) {
    std::memset(out, 0, kIdentityValueSize);
    switch (identity.Type) {
        case WINBIO_ID_TYPE_SID:
            if (identity.Value.AccountSid.Size > kIdentityValueSize) {
                return false;
            }
            std::memcpy(out, identity.Value.AccountSid.Data, identity.Value.AccountSid.Size);
            return true;
        case WINBIO_ID_TYPE_GUID:
            EncodeGuidBytes(identity.Value.TemplateGuid, out);
            return true;
        case WINBIO_ID_TYPE_SECURE_ID:
            std::memcpy(out, identity.Value.SecureId, kIdentityValueSize);
            return true;
        default:
            return false;
    }
}

void DecodeSid28(const uint8_t value[kIdentityValueSize], WINBIO_IDENTITY* identity) {
    std::memset(identity, 0, sizeof(*identity));
    identity->Type = WINBIO_ID_TYPE_SID;
    // The length is assumed, not read: a SID of another size does not come back with its own
    // length.
    identity->Value.AccountSid.Size = kChipSidSize;
    std::memcpy(identity->Value.AccountSid.Data, value, kChipSidSize);
}

void DecodeSecureId(const uint8_t value[kIdentityValueSize], WINBIO_IDENTITY* identity) {
    std::memset(identity, 0, sizeof(*identity));
    identity->Type = WINBIO_ID_TYPE_SECURE_ID;
    std::memcpy(identity->Value.SecureId, value, kIdentityValueSize);
}

void DecodeGuid(const uint8_t value[kIdentityValueSize], WINBIO_IDENTITY* identity) {
    std::memset(identity, 0, sizeof(*identity));
    identity->Type = WINBIO_ID_TYPE_GUID;
    identity->Value.TemplateGuid = DecodeGuidBytes(value);
}

// A non-zero byte past kChipSidSize means that DecodeSid28 would drop part of the value.
bool HasZeroSidTail(const uint8_t value[kIdentityValueSize]) {
    for (size_t i = kChipSidSize; i < kIdentityValueSize; ++i) {
        if (value[i] != 0) {
            return false;
        }
    }
    return true;
}
