/*
 * Turns up to 20 blob bytes into fixed-width hex text for log lines, padding a short or null blob
 * with zeros.
 */
#include "record_log.h"

#include <algorithm>
#include <cstring>

#include "database_slot.h"
#include "foundation/hex_text.h"

static_assert(kBlobHexSize == 2 * kSlotBlobRoom + 1);

void FormatBlob20(const uint8_t* blob, size_t size, char out[kBlobHexSize]) {
    uint8_t shown[kSlotBlobRoom] = {};
    if (blob != nullptr) {
        std::memcpy(shown, blob, std::min(size, kSlotBlobRoom));
    }
    FormatHexBytes(shown, kSlotBlobRoom, out, kBlobHexSize);
}
