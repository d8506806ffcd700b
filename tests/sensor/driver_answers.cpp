/*
 * Builds the raw byte answers that the tests script into the simulated driver. Structures are
 * filled in as locals and then copied into byte vectors, and a capture answer is first flooded
 * with a marker so that bytes no structure covers stay recognisable.
 */
#include "driver_answers.h"

#include <cstddef>
#include <cstring>

#include "foundation/messages.h"

std::vector<uint8_t> BytesOf(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

uint64_t CaptureStatusAt(const CaptureSpec& shape) {
    // The sum is 64-bit so that a huge `standardOffset` stays huge: 0xFFFFFFFF plus 20 would wrap
    // to 19 in 32 bits and look like a valid index.
    return uint64_t{kCaptureHeadSize} + shape.standardOffset + kAnsi381PrefixSize;
}

std::vector<uint8_t> CaptureAnswer(const CaptureSpec& shape) {
    std::vector<uint8_t> buffer(kCaptureBufferSize, shape.marker);
    WINBIO_CAPTURE_DATA head{};
    head.PayloadSize = kCaptureBufferSize;
    head.CaptureData.Size = shape.sampleSize;
    std::memcpy(buffer.data(), &head, kCaptureHeadSize);
    WINBIO_BIR bir{};
    bir.HeaderBlock = {sizeof(WINBIO_BIR_HEADER), sizeof(WINBIO_BIR)};
    bir.StandardDataBlock.Size =
        shape.sampleSize - static_cast<ULONG>(sizeof(WINBIO_BIR) + sizeof(WINBIO_BIR_HEADER));
    bir.StandardDataBlock.Offset = shape.standardOffset;
    std::memcpy(buffer.data() + kCaptureHeadSize, &bir, sizeof(bir));
    // An offset that points outside the buffer yields an answer without a status byte, not a write
    // past the end.
    if (CaptureStatusAt(shape) < buffer.size()) {
        buffer[CaptureStatusAt(shape)] = shape.status;
    }
    return buffer;
}

std::vector<uint8_t> AttributesAnswer(WINBIO_REGISTERED_FORMAT format, DWORD entries,
                                      HRESULT result) {
    WINBIO_SENSOR_ATTRIBUTES attributes{};
    attributes.PayloadSize = sizeof(attributes);
    attributes.WinBioHresult = result;
    attributes.SensorType = WINBIO_TYPE_FINGERPRINT;
    attributes.SupportedFormatEntries = entries;
    attributes.SupportedFormat[0] = format;
    return BytesOf(attributes);
}
