/*
 * Builds capture parameters and reads fields out of raw driver answers and the chip's template
 * table. Sizes, offsets and counts in that data are checked against the room there is before they
 * are used. A reader returns nullopt when what it was asked for lies outside its data.
 */
#include "foundation/messages.h"

#include <cstring>

DWORD ReadableFormatEntries(const WINBIO_SENSOR_ATTRIBUTES& attributes) {
    return attributes.SupportedFormatEntries < kAttributesFormatRoom
               ? attributes.SupportedFormatEntries
               : kAttributesFormatRoom;
}

WINBIO_CAPTURE_PARAMETERS MakeCaptureParameters(WINBIO_BIR_PURPOSE purpose,
                                                WINBIO_REGISTERED_FORMAT format,
                                                const WINBIO_UUID& vendorFormat) {
    WINBIO_CAPTURE_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.PayloadSize = sizeof(parameters);
    parameters.Purpose = purpose;
    parameters.Format = format;
    parameters.VendorFormat = vendorFormat;
    parameters.Flags = WINBIO_DATA_FLAG_RAW;
    return parameters;
}

namespace {

// Copied rather than read through a cast pointer, since the field may not be aligned in the byte
// buffer.
uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

}  // namespace

std::optional<uint8_t> ReadCaptureStatus(const uint8_t* buffer, size_t size) {
    if (buffer == nullptr || size < kCaptureStandardOffsetField + sizeof(uint32_t)) {
        return std::nullopt;
    }
    // 64-bit arithmetic: a driver offset near 4 GiB must not wrap.
    const uint64_t at = uint64_t{kCaptureHeadSize} + ReadU32(buffer + kCaptureStandardOffsetField) +
                        kAnsi381PrefixSize;
    // An offset equal to size is already one past the last byte.
    if (at >= size) {
        return std::nullopt;
    }
    return buffer[at];
}

std::optional<uint32_t> ReadCaptureSampleSize(const uint8_t* buffer, size_t size) {
    constexpr size_t kSizeField = offsetof(WINBIO_CAPTURE_DATA, CaptureData.Size);
    if (buffer == nullptr || size < kCaptureHeadSize) {
        return std::nullopt;
    }
    const uint32_t sampleSize = ReadU32(buffer + kSizeField);
    // The check above keeps this subtraction from wrapping. With 100 bytes after the head, a
    // sample size of 100 is accepted and 101 is refused.
    if (sampleSize > size - kCaptureHeadSize) {
        return std::nullopt;
    }
    return sampleSize;
}

std::optional<FwTemplateEntry> FwTemplateTable::Entry(size_t index) const {
    if (index >= Count()) {
        return std::nullopt;
    }
    // The stride comes from EntrySize(), as entries may or may not carry a host UUID.
    const uint8_t* entry = m_data + index * EntrySize();
    FwTemplateEntry view;
    view.InUse = entry[kFwEntryInUseAt] == kFwEntryInUse;
    view.Kind = entry[kFwEntryKindAt];
    view.SubFactor = entry[kFwEntrySubFactorAt];
    // Identity and HostUuid point into the table's own memory, so the view must not outlive it.
    // HostUuid is null when the table has no such field, so test it before calling HostUuidEquals.
    view.Identity = entry + kFwEntryIdentityAt;
    view.HostUuid = m_hostUuid ? entry + kFwEntryHostUuidAt : nullptr;
    return view;
}

bool HostUuidEquals(const uint8_t* entryUuid, const uint8_t* hostUuid) {
    // Compared as two 8-byte halves, as the chip lays them out.
    return std::memcmp(entryUuid, hostUuid, 8) == 0 &&
           std::memcmp(entryUuid + 8, hostUuid + 8, 8) == 0;
}
