// The sample inside the capture buffer, read only within the buffer's bounds.
#pragma once

#include <cstdint>
#include <optional>

#include "sensor_context.h"

// CaptureData.Size as the driver wrote it, for log lines.
uint32_t RawSampleSize(const WINIBIO_SENSOR_CONTEXT& context);
// The sample size when the sample lies within the bytes the last capture
// returned; nothing otherwise (or without a buffer).
std::optional<uint32_t> UsableSampleSize(const WINIBIO_SENSOR_CONTEXT& context);
// The sample's first byte in the capture buffer (not null).
PUCHAR SampleStart(const WINIBIO_SENSOR_CONTEXT& context);
