/*
 * Translates identities between their byte spelling and WINBIO_IDENTITY, in both directions.
 * ReadIdentity takes a kind and then the value that kind calls for from the fuzz input;
 * WriteIdentity appends the same layout to a byte vector. The two share kKinds and have matching
 * switches, so a change to one side needs the same change in the other.
 */
#include "identity_script.h"

#include <cstring>

namespace {

// The position in this array is the kind byte WriteIdentity emits, so moving an entry changes what
// written bytes mean.
constexpr uint8_t kKinds[] = {WINBIO_ID_TYPE_NULL, WINBIO_ID_TYPE_WILDCARD, WINBIO_ID_TYPE_GUID,
                              WINBIO_ID_TYPE_SID, WINBIO_ID_TYPE_SECURE_ID};

void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t size) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), first, first + size);
}

}  // namespace

WINBIO_IDENTITY ReadIdentity(FuzzInput& input) {
    WINBIO_IDENTITY identity{};
    identity.Type = input.Pick(kKinds);
    switch (identity.Type) {
        case WINBIO_ID_TYPE_WILDCARD:
            identity.Value.Wildcard = input.U32();
            break;
        case WINBIO_ID_TYPE_GUID:
            input.Fill(&identity.Value.TemplateGuid, sizeof(identity.Value.TemplateGuid));
            break;
        case WINBIO_ID_TYPE_SID:
            // The service never hands over a SID longer than its field.
            identity.Value.AccountSid.Size = input.Byte() % (SECURITY_MAX_SID_SIZE + 1);
            // Fill needs the size set just before. With SECURITY_MAX_SID_SIZE at 68, a size byte
            // of 70 becomes 70 % 69 = 1.
            input.Fill(identity.Value.AccountSid.Data, identity.Value.AccountSid.Size);
            break;
        case WINBIO_ID_TYPE_SECURE_ID:
            input.Fill(identity.Value.SecureId, sizeof(identity.Value.SecureId));
            break;
        default:
            break;
    }
    return identity;
}

void WriteIdentity(std::vector<uint8_t>& out, const WINBIO_IDENTITY& identity) {
    uint8_t kind = 0;
    // The entries are one byte each, so sizeof is also their count. A type outside the table ends
    // the search at 5, and the switch then adds no value.
    while (kind < sizeof(kKinds) && kKinds[kind] != identity.Type) {
        ++kind;
    }
    out.push_back(kind);
    switch (identity.Type) {
        case WINBIO_ID_TYPE_WILDCARD:
            PutBytes(out, &identity.Value.Wildcard, sizeof(identity.Value.Wildcard));
            break;
        case WINBIO_ID_TYPE_GUID:
            PutBytes(out, &identity.Value.TemplateGuid, sizeof(identity.Value.TemplateGuid));
            break;
        case WINBIO_ID_TYPE_SID:
            // Size must lie within Data, as it is also the count copied next.
            out.push_back(static_cast<uint8_t>(identity.Value.AccountSid.Size));
            PutBytes(out, identity.Value.AccountSid.Data, identity.Value.AccountSid.Size);
            break;
        case WINBIO_ID_TYPE_SECURE_ID:
            PutBytes(out, identity.Value.SecureId, sizeof(identity.Value.SecureId));
            break;
        default:
            break;
    }
}
