// How the simulated chip tells the two kinds of a plain commit apart.
//
// IOCTL_VENDOR_ENROLLCOMMIT carries an account SID or a GUID in the same 32-byte field
// and no kind. The chip stores kind 0 (SID) when the value is a well-formed SID and
// kind 2 (GUID) otherwise. A well-formed SID here is:
//   byte 0      revision, 1
//   byte 1      sub-authority count n, with 8 + 4n <= 32
//   bytes 2..6  zero: the high bytes of the 48-bit identifier authority (every
//               authority in use fits in its low byte, byte 7)
//   bytes 8+4n.. zero
// The authority test keeps GUIDs that merely start with 01 0n and end in zeros (such
// as 01 02 03 .. 10 followed by 16 zeros) from being taken for SIDs.
#pragma once

#include <cstdint>

#include "sim/simulated_sensor.h"

namespace qorsim {

bool IsWellFormedSid(const IdentityValue& value);

// Kind byte stored for a template committed with IOCTL_VENDOR_ENROLLCOMMIT.
uint8_t PlainCommitKind(const IdentityValue& value);

}  // namespace qorsim
