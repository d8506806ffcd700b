#include "firmware_fault.h"

#include <cstdio>
#include <cstring>

#include "sim/firmware_image.h"

namespace wbiohost {

namespace {

uint32_t LittleEndianAt(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

}  // namespace

std::string FirmwareImageFault(const std::vector<uint8_t>& image) {
    constexpr size_t kHeader = qorsim::kFirmwareHeaderSize;
    if (image.size() < kHeader) {
        return std::to_string(image.size()) + " bytes, shorter than its " +
               std::to_string(kHeader) + "-byte header";
    }
    if (std::memcmp(image.data(), qorsim::kFirmwareMagic, sizeof qorsim::kFirmwareMagic) != 0) {
        return "it does not start with the magic QFW1";
    }
    const uint32_t length = LittleEndianAt(image, 4);
    if (length != image.size() - kHeader) {
        return "its header gives a payload of " + std::to_string(length) + " bytes, the file has " +
               std::to_string(image.size() - kHeader) + " after the header";
    }
    const uint32_t expected = LittleEndianAt(image, 8);
    const uint32_t actual = qorsim::FirmwareChecksum(image.data() + kHeader, length);
    if (actual != expected) {
        return "its payload's CRC-32 is " + Hex32(actual) + ", the header says " + Hex32(expected);
    }
    return std::string();
}

}  // namespace wbiohost
