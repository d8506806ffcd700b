// The chip's secrets: enrollment nonces and the authentication value of an
// authenticated identification.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/simulated_sensor.h"

namespace qorsim::detail {

// A fresh random 32-byte nonce from the system's cryptographic generator.
std::array<uint8_t, 32> RandomNonce();

// HMAC-SHA-256(key, nonce || secureId).
std::array<uint8_t, 32> AuthenticationValue(const DeviceKey& key, const uint8_t* nonce,
                                            size_t nonceSize, const IdentityValue& secureId);

}  // namespace qorsim::detail
