// The driver contract as the simulated driver enforces it: which codes exist,
// which sizes each request may carry and in which mode it may come.
#pragma once

#include "sim/simulated_sensor.h"
#include "winplat_host.h"

namespace qorsim::detail {

// True for the five standard and twenty vendor codes.
bool IsKnownCode(DWORD code);

// True when the configuration makes this chip refuse `code` as unknown; for
// DELETERECORD only the delete-all form (`input` 0xFF) can be unsupported.
bool IsUnsupported(DWORD code, const WINPLAT_IO_REQUEST& request, const SimConfig& config);

// 0 when the request's buffers, sizes and mode fit the contract, else the Win32
// error the driver refuses it with:
//  - ERROR_INVALID_PARAMETER for a wrong input size, a buffer missing for its size,
//    an output larger than the request answers, and a capture sent without OVERLAPPED;
//  - ERROR_INSUFFICIENT_BUFFER for an output too small for the answer.
DWORD CheckRequestShape(const WINPLAT_IO_REQUEST& request, const SimConfig& config);

}  // namespace qorsim::detail
