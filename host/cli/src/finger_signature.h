// The fingers wbiohost presents to the simulated sensor, and the secure
// identity an authenticated enrollment stores for an account.
#pragma once

#include <array>
#include <cstdint>

#include "wbf.h"

namespace wbiohost {

// The signature of `subFactor` of the account `sid`: the same account and
// finger always give the same signature, so the commands of a session meet.
uint32_t FingerSignature(const WINBIO_IDENTITY& sid, WINBIO_BIOMETRIC_SUBTYPE subFactor);

// A finger nobody enrolled (what `--unknown` presents).
inline constexpr uint32_t kUnknownFingerSignature = 0x0BAD0F1Bu;

// The 32-byte secure identity of an account: SHA-256 of a fixed label and the
// SID's bytes. An authenticated enrollment of `sid` commits this value.
WINBIO_IDENTITY SecureIdentityOf(const WINBIO_IDENTITY& sid);

}  // namespace wbiohost
