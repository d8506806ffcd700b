/*
 * Copies the fields the engine checks out of a raw sample. The block offsets are read first, then
 * both blocks are tested against the sample's size, and only then are the fields read. The result
 * is a copy, so it holds no pointer into the sample.
 */
#include "sample_fields.h"

#include <cstring>

namespace {

// Does no bounds check of its own; the caller has to prove the range first.
template <typename T>
T ReadAt(const uint8_t* base, size_t offset) {
    // memcpy: the sample sits at any alignment inside the sensor's capture buffer.
    T value;
    std::memcpy(&value, base + offset, sizeof(T));
    return value;
}

// The sum is made in 64 bits: in 32 bits, offset 0xFFFFFFFF plus 44 would wrap to 43 and seem to
// fit.
bool BlockFits(uint32_t offset, size_t bytes, size_t size) {
    return uint64_t{offset} + bytes <= size;
}

}  // namespace

std::optional<SampleFields> ReadSampleFields(const uint8_t* sample, size_t size) {
    if (sample == nullptr || size < sizeof(WINBIO_BIR)) {
        return std::nullopt;
    }
    const auto headerAt = ReadAt<uint32_t>(sample, offsetof(WINBIO_BIR, HeaderBlock.Offset));
    const auto dataAt = ReadAt<uint32_t>(sample, offsetof(WINBIO_BIR, StandardDataBlock.Offset));
    if (!BlockFits(headerAt, kHeaderBytesRead, size) ||
        !BlockFits(dataAt, kStandardBlockBytesRead, size)) {
        return std::nullopt;
    }
    const uint8_t* header = sample + headerAt;
    const uint8_t* data = sample + dataAt;
    SampleFields fields;
    fields.DataFlags = ReadAt<uint8_t>(header, offsetof(WINBIO_BIR_HEADER, DataFlags));
    fields.Format.Owner =
        ReadAt<uint16_t>(header, offsetof(WINBIO_BIR_HEADER, BiometricDataFormat.Owner));
    fields.Format.Type =
        ReadAt<uint16_t>(header, offsetof(WINBIO_BIR_HEADER, BiometricDataFormat.Type));
    fields.PixelDepth = ReadAt<uint8_t>(data, offsetof(WINBIO_BDB_ANSI_381_HEADER, PixelDepth));
    fields.ImageCompressionAlg =
        ReadAt<uint8_t>(data, offsetof(WINBIO_BDB_ANSI_381_HEADER, ImageCompressionAlg));
    return fields;
}
