#include "duplicate_scan.h"

#include <cstring>

#include "foundation/identity_value.h"

namespace {

constexpr size_t kGuidBytes = 16;

bool IdentityFieldMatches(const WINBIO_IDENTITY& identity, const uint8_t* field) {
    switch (identity.Type) {
        case WINBIO_ID_TYPE_SECURE_ID:
            return std::memcmp(identity.Value.SecureId, field, kIdentityValueSize) == 0;
        case WINBIO_ID_TYPE_SID: {
            const ULONG size = identity.Value.AccountSid.Size;
            return size > 0 && size <= kIdentityValueSize &&
                   std::memcmp(identity.Value.AccountSid.Data, field, size) == 0;
        }
        case WINBIO_ID_TYPE_GUID: {
            // In the form the commit sends it: a GUID enrolled twice on one
            // finger would leave two templates behind one record.
            uint8_t stored[kGuidBytes];
            EncodeGuidBytes(identity.Value.TemplateGuid, stored);
            return std::memcmp(stored, field, kGuidBytes) == 0;
        }
        default:
            return false;
    }
}

}  // namespace

bool TableHoldsDuplicate(const FwTemplateTable& table, const WINBIO_IDENTITY& identity,
                         uint8_t subFactor, const uint8_t* hostUuid) {
    for (size_t index = 0; index < table.Count(); ++index) {
        const auto entry = table.Entry(index);
        if (!entry || !entry->InUse || entry->SubFactor != subFactor ||
            !IdentityFieldMatches(identity, entry->Identity)) {
            continue;
        }
        // The same identity and finger enrolled from another host is no duplicate.
        if (hostUuid != nullptr &&
            (entry->HostUuid == nullptr || !HostUuidEquals(entry->HostUuid, hostUuid))) {
            continue;
        }
        return true;
    }
    return false;
}
