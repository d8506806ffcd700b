/*
 * Writes bytes as lowercase hex text, high digit first, either cut to the given buffer or in the
 * dashed UUID layout.
 */
#include "foundation/hex_text.h"

namespace {
constexpr char kDigits[] = "0123456789abcdef";
}

void FormatHexBytes(const uint8_t* bytes, size_t count, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return;
    }
    size_t at = 0;
    // Both digits and the terminating zero must fit: an outSize of 6 takes two bytes and leaves
    // one char unused.
    for (size_t i = 0; i < count && at + 2 < outSize; ++i) {
        out[at++] = kDigits[bytes[i] >> 4];
        out[at++] = kDigits[bytes[i] & 0x0F];
    }
    out[at] = '\0';
}

void FormatHostUuid(const uint8_t uuid[16], char out[kHostUuidTextSize]) {
    size_t at = 0;
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out[at++] = '-';
        }
        out[at++] = kDigits[uuid[i] >> 4];
        out[at++] = kDigits[uuid[i] & 0x0F];
    }
    out[at] = '\0';
}
