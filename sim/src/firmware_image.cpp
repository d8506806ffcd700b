/*
 * Builds and checks firmware images made of a header and a payload. After the magic, the header
 * holds the payload length at offset 4 and the payload's CRC-32 at offset 8, both little-endian.
 * The builder and the checker share the checksum, and their byte-order helpers mirror each other,
 * so a layout change has to be made in both.
 */
#include "sim/firmware_image.h"

#include <array>
#include <cstring>

namespace qorsim {
namespace {

// Entry n is the CRC remainder of the single byte n, from eight steps of the reflected CRC-32
// polynomial. The table is built at compile time.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void PutLe32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t GetLe32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace

uint32_t FirmwareChecksum(const uint8_t* data, size_t size) {
    // Starting from all ones and inverting at the end is the usual CRC-32 form. With size 0 the
    // data is not read and the result is 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> BuildFirmwareImage(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> image(kFirmwareHeaderSize + payload.size());
    std::memcpy(image.data(), kFirmwareMagic, sizeof(kFirmwareMagic));
    PutLe32(image.data() + 4, static_cast<uint32_t>(payload.size()));
    PutLe32(image.data() + 8, FirmwareChecksum(payload.data(), payload.size()));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!payload.empty()) {
        std::memcpy(image.data() + kFirmwareHeaderSize, payload.data(), payload.size());
    }
    return image;
}

DWORD CheckFirmwareImage(const uint8_t* image, size_t size) {
    // The size test comes before the compare and the header reads, which would run past the end of
    // a shorter image.
    if (image == nullptr || size < kFirmwareHeaderSize ||
        std::memcmp(image, kFirmwareMagic, sizeof(kFirmwareMagic)) != 0) {
        return kFirmwareErrorBadFormat;
    }
    const uint32_t length = GetLe32(image + 4);
    // The match must be exact, so trailing bytes are refused just like missing ones. The
    // subtraction cannot wrap, because size covers at least the header.
    if (length != size - kFirmwareHeaderSize) {
        return kFirmwareErrorBadFormat;
    }
    if (GetLe32(image + 8) != FirmwareChecksum(image + kFirmwareHeaderSize, length)) {
        return kFirmwareErrorChecksum;
    }
    return 0;
}

}  // namespace qorsim
