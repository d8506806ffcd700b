// The few fields of a sample (a WINBIO_BIR) that the engine checks, read with
// bounds: the sample comes from the driver, so its block offsets are not trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "wbf.h"

struct SampleFields {
    WINBIO_BIR_DATA_FLAGS DataFlags;
    WINBIO_REGISTERED_FORMAT Format;  // BiometricDataFormat of the header
    uint8_t PixelDepth;               // of the ANSI 381 header
    uint8_t ImageCompressionAlg;
};

// Bytes of each block that must lie inside the sample: the BIR header up to its
// BiometricDataFormat, the ANSI 381 header up to ImageCompressionAlg.
inline constexpr size_t kHeaderBytesRead = offsetof(WINBIO_BIR_HEADER, ProductId);  // 44
inline constexpr size_t kStandardBlockBytesRead =
    offsetof(WINBIO_BDB_ANSI_381_HEADER, Reserved);  // 36

// The fields, or nothing when the block table, the header's first 44 bytes or
// the standard data block's first 36 bytes do not lie inside `size` bytes.
std::optional<SampleFields> ReadSampleFields(const uint8_t* sample, size_t size);
