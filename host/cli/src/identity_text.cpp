/*
 * Writes identities as text for people, and supplies the hex and GUID forms that the JSON and
 * parsing code also use. DescribeIdentity picks the wording by type and limits a SID's size before
 * SidText decodes it. Bytes that do not form a SID are shown in hex, so damaged data still gives
 * readable output.
 */
#include "identity_text.h"

#include <cinttypes>
#include <cstdio>

namespace wbiohost {

namespace {

// Revision, sub-authority count, 6-byte authority (big-endian), then the
// sub-authorities (little-endian, 4 bytes each).
std::string SidText(const uint8_t* sid, size_t size) {
    // The size test comes first because the next two read bytes 0 and 1. Five sub-authorities need
    // 8 + 4 * 5 = 28 bytes; fewer means hex, while extra bytes at the end are ignored.
    if (size < 8 || sid[0] != 1 || 8 + 4 * size_t{sid[1]} > size) {
        // IdentityObject relies on this prefix not starting with "S-" to recognize a malformed
        // SID.
        std::string text = "SID ";
        return text.append(HexText(sid, size));
    }
    uint64_t authority = 0;
    for (size_t i = 2; i < 8; ++i) {
        authority = (authority << 8) | sid[i];
    }
    // Appended piece by piece: "literal" + std::string trips a false
    // -Wrestrict of GCC 12 at -O3.
    std::string text = "S-1-";
    text += std::to_string(authority);
    for (size_t i = 0; i < sid[1]; ++i) {
        const uint8_t* part = sid + 8 + 4 * i;
        // The top byte is widened to unsigned before the shift, since 0x80 or more would otherwise
        // reach the sign bit of an int.
        const uint32_t value =
            part[0] | (part[1] << 8) | (part[2] << 16) | (static_cast<uint32_t>(part[3]) << 24);
        text += '-';
        text += std::to_string(value);
    }
    return text;
}

}  // namespace

std::string HexText(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string GuidText(const GUID& g) {
    char text[40];
    // The text is 36 characters and a closing zero, which fits the 40 bytes. Data4 is split after
    // two bytes to make the last two groups.
    std::snprintf(text, sizeof(text), "%08" PRIx32 "-%04x-%04x-%s-%s",
                  static_cast<uint32_t>(g.Data1), g.Data2, g.Data3, HexText(g.Data4, 2).c_str(),
                  HexText(g.Data4 + 2, 6).c_str());
    return text;
}

std::string DescribeIdentity(const WINBIO_IDENTITY& identity) {
    switch (identity.Type) {
        case WINBIO_ID_TYPE_NULL:
            return "no identity";
        case WINBIO_ID_TYPE_WILDCARD:
            return "wildcard";
        case WINBIO_ID_TYPE_GUID:
            return "{" + GuidText(identity.Value.TemplateGuid) + "}";
        case WINBIO_ID_TYPE_SID: {
            // The size field may come from damaged data, so it is limited to the Data array before
            // anything is read.
            const size_t size = identity.Value.AccountSid.Size <= SECURITY_MAX_SID_SIZE
                                    ? identity.Value.AccountSid.Size
                                    : SECURITY_MAX_SID_SIZE;
            return SidText(identity.Value.AccountSid.Data, size);
        }
        case WINBIO_ID_TYPE_SECURE_ID: {
            std::string text = "secure id ";
            return text.append(HexText(identity.Value.SecureId, WINBIO_SECURE_ID_SIZE));
        }
        default: {
            std::string text = "identity of type ";
            return text.append(std::to_string(identity.Type));
        }
    }
}

}  // namespace wbiohost
