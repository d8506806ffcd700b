/*
 * Computes SHA-256 digests, HMAC-SHA-256 tags and random bytes through the Windows BCrypt API.
 * Both digest functions share one helper, which opens a provider, then creates, feeds and finishes
 * a hash in that order, and releases its handles before it reports a failure. Nothing is kept
 * between calls, and failures are thrown as std::runtime_error, so a caller gets a whole digest or
 * none.
 */
#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <stdexcept>

#include "sim/crypto.h"

namespace qorsim::crypto {
namespace {

// One hash computation on BCrypt's SHA-256 provider (with the HMAC flag when keyed).
Digest Hash(const uint8_t* key, size_t keySize, const void* data, size_t size, bool hmac) {
    // BCrypt takes lengths as 32-bit ULONG values. Without this check the casts below would cut a
    // larger size and hash only part of the input.
    if (keySize > ULONG_MAX || size > ULONG_MAX) {
        throw std::runtime_error("SHA-256 input too large");
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0))) {
        throw std::runtime_error("BCrypt has no SHA-256 provider");
    }
    Digest digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    // BCrypt reads the key and the data only; its prototypes take them writable.
    NTSTATUS status = BCryptCreateHash(algorithm, &hash, nullptr, 0, const_cast<PUCHAR>(key),
                                       static_cast<ULONG>(keySize), 0);
    if (BCRYPT_SUCCESS(status)) {
        status = BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)),
                                static_cast<ULONG>(size), 0);
        if (BCRYPT_SUCCESS(status)) {
            status = BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
        }
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    // A step runs only if the one before it succeeded, so status holds the first failure. It is
    // tested after both handles are released, so the throw cannot leak them.
    if (!BCRYPT_SUCCESS(status)) {
        throw std::runtime_error(hmac ? "HMAC-SHA-256 failed" : "SHA-256 failed");
    }
    return digest;
}

}  // namespace

Digest Sha256(const void* data, size_t size) {
    return Hash(nullptr, 0, data, size, false);
}

Digest HmacSha256(const uint8_t* key, size_t keySize, const void* data, size_t size) {
    return Hash(key, keySize, data, size, true);
}

void RandomBytes(uint8_t* out, size_t size) {
    // The null algorithm handle is allowed only together with the system-preferred flag. The size
    // test comes first, so a cut length never reaches the call.
    if (size > ULONG_MAX || !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(size),
                                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        throw std::runtime_error("the random generator failed");
    }
}

}  // namespace qorsim::crypto
