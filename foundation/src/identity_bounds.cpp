/*
 * Checks that the stated size of a SID identity agrees with the sub-authority count in its own
 * bytes, and that it fits the storage limit.
 */
#include "foundation/identity_bounds.h"

namespace {

constexpr size_t kSidHeaderSize = 8;  // revision, count, 6-byte authority
constexpr size_t kSubAuthoritySize = 4;
constexpr size_t kSubAuthorityCountAt = 1;

}  // namespace

bool IsWellFormedSid(const WINBIO_IDENTITY& identity) {
    if (identity.Type != WINBIO_ID_TYPE_SID) {
        return false;
    }
    const size_t size = identity.Value.AccountSid.Size;
    if (size < kSidHeaderSize) {
        return false;
    }
    const size_t count = identity.Value.AccountSid.Data[kSubAuthorityCountAt];
    // The size must match exactly: a count of 5 needs 8 + 4 * 5 = 28 bytes.
    return count <= kMaxSidSubAuthorities && size == kSidHeaderSize + kSubAuthoritySize * count;
}

bool IsStorableSid(const WINBIO_IDENTITY& identity) {
    return IsWellFormedSid(identity) && identity.Value.AccountSid.Size <= kMaxStoredSidSize;
}
