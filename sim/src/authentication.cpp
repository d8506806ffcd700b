/*
 * Supplies enrollment nonces and the keyed value that ties a nonce to a matched identity; no state
 * is kept here.
 */
#include "authentication.h"

#include <cstring>
#include <vector>

#include "sim/crypto.h"

namespace qorsim::detail {

std::array<uint8_t, 32> RandomNonce() {
    std::array<uint8_t, 32> nonce{};
    crypto::RandomBytes(nonce.data(), nonce.size());
    return nonce;
}

std::array<uint8_t, 32> AuthenticationValue(const DeviceKey& key, const uint8_t* nonce,
                                            size_t nonceSize, const IdentityValue& secureId) {
    std::vector<uint8_t> message(nonceSize + secureId.size());
    // A zero-length nonce may come with a null pointer, which memcpy must not receive.
    if (nonceSize > 0) {
        std::memcpy(message.data(), nonce, nonceSize);
    }
    std::memcpy(message.data() + nonceSize, secureId.data(), secureId.size());
    return crypto::HmacSha256(key.data(), key.size(), message.data(), message.size());
}

}  // namespace qorsim::detail
