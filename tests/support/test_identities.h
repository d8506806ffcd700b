// The identities the tests use: the account SIDs they enroll
// (S-1-5-21-1-2-3-<rid>, 28 bytes) and the wildcard that deletes everything.
#pragma once

#include <cstdint>
#include <cstring>

#include "wbf.h"

namespace testsupport {

inline WINBIO_IDENTITY AccountSid(uint8_t rid) {
    const uint8_t bytes[28] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,   0, 1, 0,
                               0, 0, 2, 0, 0, 0, 3, 0, 0,  0, rid, 4, 0, 0};
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = sizeof(bytes);
    std::memcpy(identity.Value.AccountSid.Data, bytes, sizeof(bytes));
    return identity;
}

inline WINBIO_IDENTITY WildcardIdentity() {
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_WILDCARD;
    identity.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
    return identity;
}

}  // namespace testsupport
