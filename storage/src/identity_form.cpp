/*
 * Turns Windows Biometric Framework identities into the byte layout of database slots and back,
 * and compares them in that layout. A query has its identity accepted first, then turned once into
 * a StoredForm, and then each slot's value is compared with that form over the form's length.
 * Writing a new record and decoding a stored one are opposite directions, so they must agree on
 * type codes, sizes and GUID byte order. Nothing here keeps state between calls.
 */
#include "identity_form.h"

#include <algorithm>
#include <cstring>

#include "foundation/hex_text.h"
#include "foundation/identity_bounds.h"
#include "foundation/identity_value.h"
#include "foundation/log.h"

namespace {

constexpr size_t kGuidBytes = 16;
constexpr size_t kLoggedSidBytes = 28;

}  // namespace

bool IsAcceptedIdentity(const WINBIO_IDENTITY& identity) {
    switch (identity.Type) {
        case WINBIO_ID_TYPE_WILDCARD:
            // Type alone is not enough: a wildcard whose value is not the magic one is refused, so
            // a half-filled identity does not select records broadly.
            return identity.Value.Wildcard == WINBIO_IDENTITY_WILDCARD;
        case WINBIO_ID_TYPE_GUID:
        case WINBIO_ID_TYPE_SECURE_ID:
            return true;
        case WINBIO_ID_TYPE_SID:
            // The size is checked here because MakeStoredForm passes it on as the comparison
            // length without a test for too small a value.
            return IsWellFormedSid(identity);
        default:
            return false;
    }
}

StoredForm MakeStoredForm(const WINBIO_IDENTITY& identity) {
    StoredForm form;
    switch (identity.Type) {
        case WINBIO_ID_TYPE_SECURE_ID:
            std::memcpy(form.bytes, identity.Value.SecureId, kSlotIdentityRoom);
            form.size = kSlotIdentityRoom;
            break;
        case WINBIO_ID_TYPE_GUID:
            EncodeGuidBytes(identity.Value.TemplateGuid, form.bytes);
            form.size = kGuidBytes;
            break;
        case WINBIO_ID_TYPE_SID:
            // A SID takes 8 bytes plus 4 for each sub-authority: six make 32 and still fit, seven
            // make 36 and end here. The form's size stays 0 in that case, so the flag alone keeps
            // it from matching.
            if (identity.Value.AccountSid.Size > kSlotIdentityRoom) {
                form.matchesNothing = true;
                break;
            }
            form.size = identity.Value.AccountSid.Size;
            std::memcpy(form.bytes, identity.Value.AccountSid.Data, form.size);
            break;
        default:  // a wildcard compares as 16 zero bytes
            form.size = kGuidBytes;
            break;
    }
    return form;
}

bool IdentityEquals(const uint8_t value[kSlotIdentityRoom], const StoredForm& form) {
    // The flag must be tested first, because memcmp over 0 bytes reports equality. The slot's
    // identity type plays no part in the result; only the leading bytes do, 16 of them for a GUID.
    return !form.matchesNothing && std::memcmp(value, form.bytes, form.size) == 0;
}

void EncodeRecordIdentity(DatabaseSlot& slot, const WINBIO_IDENTITY& identity,
                          WINBIO_BIOMETRIC_SUBTYPE subFactor, const uint8_t* rememberedSid,
                          size_t rememberedSidSize) {
    slot.InUse = kSlotUsed;
    slot.SubFactor = subFactor;
    // The copy is bounded by the slot's field, whatever size the caller passes. rememberedSid must
    // be readable for this many bytes.
    const size_t remembered = std::min(rememberedSidSize, kSlotAccountSidRoom);
    switch (identity.Type) {
        case WINBIO_ID_TYPE_SECURE_ID:
            slot.IdentityType = kIdentityKindSecure;
            slot.IdentitySize = static_cast<uint8_t>(kSlotIdentityRoom);
            std::memcpy(slot.IdentityValue, identity.Value.SecureId, kSlotIdentityRoom);
            break;
        case WINBIO_ID_TYPE_GUID:
            slot.IdentityType = kIdentityKindGuid;
            slot.IdentitySize = static_cast<uint8_t>(kGuidBytes);
            // Fills the first 16 bytes only. The rest of the field keeps what the slot held, which
            // a comparison of GUID length does not reach.
            EncodeGuidBytes(identity.Value.TemplateGuid, slot.IdentityValue);
            break;
        case WINBIO_ID_TYPE_SID: {
            // The caller has refused SIDs that do not fit the account SID field.
            const size_t size =
                std::min<size_t>(identity.Value.AccountSid.Size, kSlotAccountSidRoom);
            slot.IdentityType = kIdentityKindSid;
            slot.IdentitySize = static_cast<uint8_t>(size);
            std::memcpy(slot.IdentityValue, identity.Value.AccountSid.Data, size);
            slot.AccountSidSize = static_cast<uint8_t>(size);
            std::memcpy(slot.AccountSid, identity.Value.AccountSid.Data, size);
            // The SID is its own account SID, so this case leaves before the shared tail would
            // overwrite the field with the remembered one.
            return;
        }
        default:  // wildcard: InUse and SubFactor alone
            return;
    }
    slot.AccountSidSize = static_cast<uint8_t>(remembered);
    std::memcpy(slot.AccountSid, rememberedSid, remembered);
}

// Goes by IdentityType and does not look at InUse, so a caller that wants live records has to test
// that itself.
bool DecodeSlotIdentity(const DatabaseSlot& slot, WINBIO_IDENTITY& identity) {
    // Leaves Type at 0, which is WINBIO_ID_TYPE_NULL, for the default case, and zeroes the bytes
    // of the union that a GUID or a shorter SID does not fill.
    std::memset(&identity, 0, sizeof(identity));
    switch (slot.IdentityType) {
        case kIdentityKindSecure:
            identity.Type = WINBIO_ID_TYPE_SECURE_ID;
            std::memcpy(identity.Value.SecureId, slot.IdentityValue, kSlotIdentityRoom);
            return true;
        case kIdentityKindSid: {
            const size_t size = StoredIdentitySize(slot);
            identity.Type = WINBIO_ID_TYPE_SID;
            identity.Value.AccountSid.Size = static_cast<ULONG>(size);
            std::memcpy(identity.Value.AccountSid.Data, slot.IdentityValue, size);
            return true;
        }
        case kIdentityKindGuid:
            identity.Type = WINBIO_ID_TYPE_GUID;
            identity.Value.TemplateGuid = DecodeGuidBytes(slot.IdentityValue);
            return true;
        default:
            return false;
    }
}

void LogIdentity(const char* function, const WINBIO_IDENTITY& identity) {
    // Two digits for each of the 32 bytes and the terminator: 65 characters, enough for the
    // longest form printed below.
    char hex[2 * kSlotIdentityRoom + 1];
    switch (identity.Type) {
        case WINBIO_ID_TYPE_SECURE_ID:
            FormatHexBytes(identity.Value.SecureId, kSlotIdentityRoom, hex, sizeof(hex));
            QLOG(LOG_LEVEL_TRACE, function, "SecureId: %s", hex);
            break;
        case WINBIO_ID_TYPE_SID:
            FormatHexBytes(identity.Value.AccountSid.Data, kLoggedSidBytes, hex, sizeof(hex));
            QLOG(LOG_LEVEL_TRACE, function, "SidSize: %#x AccountSid: %s",
                 identity.Value.AccountSid.Size, hex);
            break;
        case WINBIO_ID_TYPE_GUID: {
            uint8_t bytes[kGuidBytes];
            // Encoded as in a slot, so the logged digits can be compared directly with stored
            // bytes.
            EncodeGuidBytes(identity.Value.TemplateGuid, bytes);
            FormatHexBytes(bytes, kGuidBytes, hex, sizeof(hex));
            QLOG(LOG_LEVEL_TRACE, function, "TemplateGuid: %s", hex);
            break;
        }
        default:
            break;
    }
}
