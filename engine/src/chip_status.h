// The status byte that begins the chip's answers to sample acceptance and to
// identification, read the same way by every such operation.
#pragma once

#include <cstdint>

#include "wbf.h"

// True when the status says the capture was unusable (1 to 10: that reject
// detail; 12: too skewed); `*rejectDetail` then holds the detail.
bool ChipRejectedCapture(uint8_t status, WINBIO_REJECT_DETAIL* rejectDetail);
