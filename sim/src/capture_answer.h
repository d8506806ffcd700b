// The answer to IOCTL_BIOMETRIC_CAPTURE_DATA: a WINBIO_CAPTURE_DATA whose sample
// is a BIR holding an ANSI 381 header, one record and a one-byte image, the
// capture status.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/simulated_sensor.h"

namespace qorsim::detail {

inline constexpr uint32_t kBirHeaderOffset = sizeof(WINBIO_BIR);                              // 32
inline constexpr uint32_t kBirStandardOffset = kBirHeaderOffset + sizeof(WINBIO_BIR_HEADER);  // 80
inline constexpr uint32_t kImageSize = 1;
inline constexpr uint32_t kStandardBlockSize =
    sizeof(WINBIO_BDB_ANSI_381_HEADER) + sizeof(WINBIO_BDB_ANSI_381_RECORD) + kImageSize;  // 57
inline constexpr uint32_t kSampleSize = kBirStandardOffset + kStandardBlockSize;           // 137
inline constexpr uint32_t kCaptureAnswerSize =
    offsetof(WINBIO_CAPTURE_DATA, CaptureData.Data) + kSampleSize;  // 157

// The capture status byte of each kind of presentation.
uint8_t CaptureStatus(CaptureKind kind);

std::vector<uint8_t> CaptureAnswer(CaptureKind kind, const WINBIO_CAPTURE_PARAMETERS& params);

}  // namespace qorsim::detail
