#include "authentication.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace qorsim::detail {

std::array<uint8_t, 32> RandomNonce() {
    std::array<uint8_t, 32> nonce{};
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
        throw std::runtime_error("the random generator failed to make a nonce");
    }
    return nonce;
}

std::array<uint8_t, 32> AuthenticationValue(const DeviceKey& key, const uint8_t* nonce,
                                            size_t nonceSize, const IdentityValue& secureId) {
    std::vector<uint8_t> message(nonceSize + secureId.size());
    if (nonceSize > 0) {
        std::memcpy(message.data(), nonce, nonceSize);
    }
    std::memcpy(message.data() + nonceSize, secureId.data(), secureId.size());

    std::array<uint8_t, 32> mac{};
    unsigned int macSize = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(),
             mac.data(), &macSize) == nullptr ||
        macSize != mac.size()) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return mac;
}

}  // namespace qorsim::detail
