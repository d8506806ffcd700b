// The chip's enrollment parameters (IOCTL_VENDOR_GETENROLLNUM), read at Attach
// by the engine and the storage adapter.
#pragma once

#include <cstdint>

#include "win32.h"

struct EnrollParameters {
    uint8_t enrollCount;  // captures one enrollment needs
    uint8_t fingers;      // template slots on the chip
    bool hostUuid;        // template-table entries carry the enrolling host's UUID
};

// Asks the chip. False when the driver refused the request: `parameters` then
// holds the defaults (13 captures, 10 slots, no host UUID) and the thread's last
// error is the request's, for the caller's own "not support" line.
bool ReadEnrollParameters(HANDLE sensor, EnrollParameters& parameters);
