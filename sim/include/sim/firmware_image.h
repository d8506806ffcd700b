// The firmware image that the simulated chip takes with IOCTL_VENDOR_DOWNLOADFW:
// a 12-byte header followed by the payload.
//
//   offset 0  4 bytes  magic "QFW1"
//   offset 4  4 bytes  payload length, little-endian; header + payload = the whole input
//   offset 8  4 bytes  CRC-32 (IEEE, reflected, as zlib computes it) of the payload
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win32.h"

namespace qorsim {

inline constexpr size_t kFirmwareHeaderSize = 12;
inline constexpr uint8_t kFirmwareMagic[4] = {'Q', 'F', 'W', '1'};

// Win32 errors with which the chip refuses an image (values of ERROR_BAD_FORMAT and
// ERROR_CRC): a header that is missing, has the wrong magic or a length that does not
// match the input; and a payload whose checksum is wrong.
inline constexpr DWORD kFirmwareErrorBadFormat = 11;
inline constexpr DWORD kFirmwareErrorChecksum = 23;

uint32_t FirmwareChecksum(const uint8_t* data, size_t size);

// A well-formed image carrying `payload`.
std::vector<uint8_t> BuildFirmwareImage(const std::vector<uint8_t>& payload);

// 0 when `image` is well formed, else one of the two errors above.
DWORD CheckFirmwareImage(const uint8_t* image, size_t size);

}  // namespace qorsim
