/*
 * Finds the sample in the capture buffer and its size, checking against the allocated size for
 * logging and against the returned bytes for use.
 */
#include "capture_sample.h"

#include <cstddef>
#include <cstring>

#include "foundation/messages.h"

uint32_t RawSampleSize(const WINIBIO_SENSOR_CONTEXT& context) {
    constexpr size_t kSizeField = offsetof(WINBIO_CAPTURE_DATA, CaptureData.Size);
    uint32_t size = 0;
    // A result of 0 also stands for a missing or too small buffer.
    if (context.m_CaptureData != nullptr &&
        context.m_CaptureDataSize >= kSizeField + sizeof(size)) {
        std::memcpy(&size, context.m_CaptureData + kSizeField, sizeof(size));
    }
    return size;
}

std::optional<uint32_t> UsableSampleSize(const WINIBIO_SENSOR_CONTEXT& context) {
    if (context.m_CaptureData == nullptr) {
        return std::nullopt;
    }
    // Only bytes the driver returned are handed out.
    return ReadCaptureSampleSize(context.m_CaptureData, context.m_CaptureDataReturned);
}

// Plain pointer arithmetic without a check: call it once UsableSampleSize has given a value.
PUCHAR SampleStart(const WINIBIO_SENSOR_CONTEXT& context) {
    return context.m_CaptureData + kCaptureHeadSize;
}
