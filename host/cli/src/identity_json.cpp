/*
 * Turns identities into JSON objects that begin with their type. StoredIdentityObject rebuilds a
 * WINBIO_IDENTITY from a kind and raw bytes and hands it to IdentityObject, so both sources give
 * the same shape. A kind it does not know is the exception and is written out directly.
 */
#include "identity_json.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "identity_parse.h"
#include "identity_text.h"

namespace wbiohost {

namespace {

constexpr size_t kStoredValueSize = 32;

}  // namespace

nlohmann::ordered_json IdentityObject(const WINBIO_IDENTITY& identity) {
    switch (identity.Type) {
        case WINBIO_ID_TYPE_NULL:
            return {{"type", "null"}};
        case WINBIO_ID_TYPE_WILDCARD:
            return {{"type", "wildcard"}};
        case WINBIO_ID_TYPE_GUID:
            return {{"type", "guid"}, {"value", GuidText(identity.Value.TemplateGuid)}};
        case WINBIO_ID_TYPE_SID: {
            // The person's text is the SID itself whenever the bytes make one.
            const std::string text = DescribeIdentity(identity);
            // DescribeIdentity begins with "SID " when the bytes are not well formed, so "S-" at
            // position 0 tells the two cases apart. Changing either prefix there breaks this test.
            if (text.rfind("S-", 0) == 0) {
                return {{"type", "sid"}, {"value", text}};
            }
            const size_t size =
                std::min<size_t>(identity.Value.AccountSid.Size, SECURITY_MAX_SID_SIZE);
            return {{"type", "sid"}, {"bytes", HexText(identity.Value.AccountSid.Data, size)}};
        }
        case WINBIO_ID_TYPE_SECURE_ID:
            return {{"type", "secure_id"},
                    {"value", HexText(identity.Value.SecureId, WINBIO_SECURE_ID_SIZE)}};
        default:
            return {{"type", "unknown"}, {"type_code", identity.Type}};
    }
}

nlohmann::ordered_json StoredIdentityObject(uint8_t kind, const uint8_t* value, size_t sidSize) {
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0, sizeof(identity));
    switch (kind) {
        case 0:
            identity.Type = WINBIO_ID_TYPE_SID;
            // A size above 32 is cut to the stored field, so the copy stays inside it. If the
            // SID's own count then asks for more bytes, it comes out as "bytes".
            identity.Value.AccountSid.Size =
                static_cast<ULONG>(std::min(sidSize, kStoredValueSize));
            std::memcpy(identity.Value.AccountSid.Data, value, identity.Value.AccountSid.Size);
            break;
        case 1:
            identity.Type = WINBIO_ID_TYPE_SECURE_ID;
            std::memcpy(identity.Value.SecureId, value, WINBIO_SECURE_ID_SIZE);
            break;
        case 2: {
            // Kept in the order the GUID is written: the same as its text.
            std::array<uint8_t, 16> bytes;
            std::memcpy(bytes.data(), value, bytes.size());
            identity.Type = WINBIO_ID_TYPE_GUID;
            // UuidText gives a form that ParseGuid accepts, so the result is not checked. Bytes 00
            // 11 22 33 become Data1 0x00112233 and print as 00112233 again.
            ParseGuid(UuidText(bytes), &identity.Value.TemplateGuid);
            break;
        }
        default:
            return {
                {"type", "unknown"}, {"kind", kind}, {"bytes", HexText(value, kStoredValueSize)}};
    }
    return IdentityObject(identity);
}

}  // namespace wbiohost
