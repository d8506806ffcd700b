// How a fuzz_sample input is laid out: a purpose index (kFuzzPurposes), a flags
// byte, the chip's accept status, a claimed sample size when the flags say so,
// then the sample itself (a WINBIO_BIR) to the end of the input.
#pragma once

#include <cstdint>

inline constexpr uint8_t kSampleFixBlocks = 1;   // block table made to fit the sample
inline constexpr uint8_t kSampleClaimSize = 2;   // a 4-byte claimed size follows
inline constexpr uint8_t kSampleCountClaim = 4;  // the driver reports the claimed size as its count
