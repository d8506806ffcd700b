// The status byte that begins the chip's answers to sample acceptance and to
// identification, read the same way by every such operation.
#pragma once

#include <cstdint>
#include <optional>

#include "wbf.h"

// True when the status says the capture was unusable (1 to 10: that reject
// detail; 12: too skewed); `*rejectDetail` then holds the detail.
bool ChipRejectedCapture(uint8_t status, WINBIO_REJECT_DETAIL* rejectDetail);

// The result an identification gives for any status but a match (0): a rejected
// capture, WINBIO_E_UNKNOWN_ID for no match, and S_OK with the identity left
// cleared for a status of no meaning (logged under `function` as a match).
// Nothing for a match, whose answer the caller goes on to read.
std::optional<HRESULT> IdentifyStatusResult(uint8_t status, WINBIO_REJECT_DETAIL* rejectDetail,
                                            const char* function);
