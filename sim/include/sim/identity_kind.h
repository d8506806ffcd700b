// How the simulated chip tells the two kinds of a plain commit apart.
//
// IOCTL_VENDOR_ENROLLCOMMIT carries an account SID or a GUID in the same 32-byte field
// and no kind. The chip stores kind 0 (SID) when the value has a SID's structure and
// kind 2 (GUID) otherwise. A SID's structure is:
//   byte 0      revision, 1
//   byte 1      sub-authority count n, with 8 + 4n <= 32
//   bytes 2..7  the 48-bit identifier authority, any value
//   bytes 8+4n.. zero
// A GUID that happens to have that structure (01 0n, then zeros from byte 8 + 4n on)
// is taken for a SID: a host must not commit such a GUID as a plain identity.
#pragma once

#include <cstdint>

#include "sim/simulated_sensor.h"

namespace qorsim {

bool IsWellFormedSid(const IdentityValue& value);

// Kind byte stored for a template committed with IOCTL_VENDOR_ENROLLCOMMIT.
uint8_t PlainCommitKind(const IdentityValue& value);

}  // namespace qorsim
