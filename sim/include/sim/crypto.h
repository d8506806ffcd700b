// The few cryptographic primitives the simulator and its tools need, behind one
// small interface: the system's OpenSSL on Linux, the system's BCrypt on Windows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qorsim::crypto {

using Digest = std::array<uint8_t, 32>;

// SHA-256 of `size` bytes.
Digest Sha256(const void* data, size_t size);

// HMAC-SHA-256 of `size` bytes under `key`.
Digest HmacSha256(const uint8_t* key, size_t keySize, const void* data, size_t size);

// Fills `out` from the system's cryptographic random generator.
// Each function throws std::runtime_error when the system refuses.
void RandomBytes(uint8_t* out, size_t size);

}  // namespace qorsim::crypto
