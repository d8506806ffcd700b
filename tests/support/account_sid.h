// The account SIDs the tests enroll: S-1-5-21-1-2-3-<rid>, 28 bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "wbf.h"

namespace testsupport {

inline WINBIO_IDENTITY AccountSid(uint8_t rid) {
    // The last four bytes are the final sub-authority in little-endian order: rid, 4, 0, 0 is 1024
    // + rid, so a rid of 1 gives 1025.
    const uint8_t bytes[28] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,   0, 1, 0,
                               0, 0, 2, 0, 0, 0, 3, 0, 0,  0, rid, 4, 0, 0};
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = sizeof(bytes);
    std::memcpy(identity.Value.AccountSid.Data, bytes, sizeof(bytes));
    return identity;
}

}  // namespace testsupport
