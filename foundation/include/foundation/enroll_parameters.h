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

enum class EnrollParametersAnswer {
    Known,        // the chip answered
    Unsupported,  // the driver does not know the request: the defaults hold
    Failed,       // any other failure, a short answer included: nothing is known
};

// Asks the chip. Unless it answered, `parameters` holds the defaults (13
// captures, 10 slots, no host UUID), which only a driver that does not know
// the request may be run with: on a chip that has more slots they would cut
// the database and drop the templates beyond them. The thread's last error is
// the request's (0 for a short answer), for the caller's own log line.
EnrollParametersAnswer ReadEnrollParameters(HANDLE sensor, EnrollParameters& parameters);
