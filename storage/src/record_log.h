// Text of a blob for the record and query log lines.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kBlobHexSize = 2 * 20 + 1;
// The blob shown in 20 places, "%02x" each, zeros standing in for the bytes a
// shorter blob does not have. Reads at most 20 bytes of `blob`.
void FormatBlob20(const uint8_t* blob, size_t size, char out[kBlobHexSize]);
