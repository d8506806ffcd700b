/*
 * Provides SHA-256, HMAC-SHA-256 and random bytes through OpenSSL's one-shot calls, so there is no
 * context to free, and throws std::runtime_error when a call fails.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

#include "sim/crypto.h"

namespace qorsim::crypto {

Digest Sha256(const void* data, size_t size) {
    Digest digest{};
    unsigned int written = 0;
    // The written length is checked as well as the return code, so a digest that does not fill the
    // whole array counts as a failure.
    if (EVP_Digest(data, size, digest.data(), &written, EVP_sha256(), nullptr) != 1 ||
        written != digest.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

Digest HmacSha256(const uint8_t* key, size_t keySize, const void* data, size_t size) {
    Digest mac{};
    unsigned int written = 0;
    // HMAC takes the key length as an int, so a longer key is refused before the cast could change
    // it.
    if (keySize > INT_MAX ||
        HMAC(EVP_sha256(), key, static_cast<int>(keySize), static_cast<const unsigned char*>(data),
             size, mac.data(), &written) == nullptr ||
        written != mac.size()) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return mac;
}

void RandomBytes(uint8_t* out, size_t size) {
    if (size > INT_MAX || RAND_bytes(out, static_cast<int>(size)) != 1) {
        throw std::runtime_error("the random generator failed");
    }
}

}  // namespace qorsim::crypto
