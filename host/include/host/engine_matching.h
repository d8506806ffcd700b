// The engine's three matching calls as a caller of the service's makes them.
// The payload and hash buffers the engine lends stay with it (valid until its
// next ClearContext); the authentication value is copied out at once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wbf.h"

namespace qorhost {

HRESULT EngineIdentify(WINBIO_PIPELINE* pipeline, WINBIO_IDENTITY* identity,
                       WINBIO_BIOMETRIC_SUBTYPE* subFactor, WINBIO_REJECT_DETAIL* rejectDetail);

HRESULT EngineVerify(WINBIO_PIPELINE* pipeline, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor, bool* match,
                     WINBIO_REJECT_DETAIL* rejectDetail);

// `authentication` gets the engine's value when it is one of at most 64 bytes.
HRESULT EngineIdentifyAuthenticated(WINBIO_PIPELINE* pipeline, const std::array<uint8_t, 32>& nonce,
                                    WINBIO_IDENTITY* identity, WINBIO_BIOMETRIC_SUBTYPE* subFactor,
                                    WINBIO_REJECT_DETAIL* rejectDetail,
                                    std::vector<uint8_t>* authentication);

}  // namespace qorhost
