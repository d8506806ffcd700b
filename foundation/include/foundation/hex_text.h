// Text forms of byte strings for log lines.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes `count` bytes as lower-case "%02x" pairs into `out` (2*count+1 bytes,
// zero-terminated). The caller sizes `out`.
void FormatHexBytes(const uint8_t* bytes, size_t count, char* out, size_t outSize);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" of 16 bytes in byte order (37 bytes with
// the terminator).
inline constexpr size_t kHostUuidTextSize = 37;
void FormatHostUuid(const uint8_t uuid[16], char out[kHostUuidTextSize]);
