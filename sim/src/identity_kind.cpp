/*
 * Tells a SID from a GUID by the bytes alone: a value that reads as a SID padded with zeros is a
 * SID, and any other is a GUID.
 */
#include "sim/identity_kind.h"

#include <algorithm>

#include "foundation/messages.h"

namespace qorsim {

bool IsWellFormedSid(const IdentityValue& value) {
    constexpr size_t kSidHeadSize = 8;
    if (value[0] != 1) {
        return false;
    }
    // Byte 1 counts the four-byte sub-authorities, so a count of 2 uses 16 bytes and the rest must
    // be zero.
    const size_t used = kSidHeadSize + 4u * value[1];
    if (used > value.size()) {
        return false;
    }
    const auto isZero = [](uint8_t b) { return b == 0; };
    return std::all_of(value.begin() + static_cast<std::ptrdiff_t>(used), value.end(), isZero);
}

uint8_t PlainCommitKind(const IdentityValue& value) {
    return IsWellFormedSid(value) ? kIdentityKindSid : kIdentityKindGuid;
}

}  // namespace qorsim
