// How a fuzz input spells a driver's answer: one byte of flags (bit 0 later,
// bit 1 an error, bit 2 a byte count of its own, bit 3 the typical answer as
// the base), the error's index in kDriverErrors, the count (4 bytes), the
// offset into the base (2 bytes, with bit 3), then a 2-byte length and that
// many bytes written over the base from that offset. An answer stream that has
// ended answers every further request typically (typical_answers.h).
#pragma once

#include <cstdint>
#include <vector>

#include "answering_driver.h"
#include "fuzz_input.h"

// The errors a driver gives: the cancel family, device failures, refusals,
// and codes that mean something else to the caller (pending, not found).
inline constexpr DWORD kDriverErrors[] = {ERROR_OPERATION_ABORTED,
                                          ERROR_CANCELLED,
                                          ERROR_DRIVER_PROCESS_TERMINATED,
                                          ERROR_GEN_FAILURE,
                                          ERROR_DEVICE_NOT_AVAILABLE,
                                          ERROR_INVALID_FUNCTION,
                                          ERROR_NOT_SUPPORTED,
                                          ERROR_INVALID_PARAMETER,
                                          ERROR_INSUFFICIENT_BUFFER,
                                          ERROR_NOT_FOUND,
                                          ERROR_IO_PENDING,
                                          ERROR_IO_INCOMPLETE};

struct ScriptedAnswer {
    bool later = false;
    DWORD error = ERROR_SUCCESS;
    bool ownCount = false;
    DWORD count = 0;
    bool typicalBase = false;
    uint16_t offset = 0;
    std::vector<uint8_t> bytes;
};

DriverAnswer ReadAnswer(FuzzInput& input, const WINPLAT_IO_REQUEST& request);
void WriteAnswer(std::vector<uint8_t>& out, const ScriptedAnswer& answer);
