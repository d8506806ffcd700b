/*
 * Derives two repeatable values from an account's SID: a 32-bit finger signature and a 32-byte
 * secure identity. Both read the SID through one helper that limits its size, then hash the bytes,
 * so equal input gives equal output in each run with nothing stored.
 */
#include "finger_signature.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sim/crypto.h"

namespace wbiohost {

namespace {

std::vector<uint8_t> SidBytes(const WINBIO_IDENTITY& sid) {
    const size_t size = std::min<size_t>(sid.Value.AccountSid.Size, SECURITY_MAX_SID_SIZE);
    return {sid.Value.AccountSid.Data, sid.Value.AccountSid.Data + size};
}

}  // namespace

uint32_t FingerSignature(const WINBIO_IDENTITY& sid, WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    // FNV-1a over the SID's bytes and the finger.
    uint32_t hash = 2166136261u;
    std::vector<uint8_t> bytes = SidBytes(sid);
    bytes.push_back(subFactor);
    for (const uint8_t byte : bytes) {
        hash = (hash ^ byte) * 16777619u;
    }
    // Zero and the unknown finger's signature move up by one, 0x0BAD0F1B to 0x0BAD0F1C, so no
    // account's finger gives either value.
    return hash == 0 || hash == kUnknownFingerSignature ? hash + 1 : hash;
}

WINBIO_IDENTITY SecureIdentityOf(const WINBIO_IDENTITY& sid) {
    static constexpr char kLabel[] = "wbiohost secure identity";
    // The -1 keeps the literal's closing zero out of the hash; including it would change each
    // identity.
    std::vector<uint8_t> input(kLabel, kLabel + sizeof(kLabel) - 1);
    const std::vector<uint8_t> bytes = SidBytes(sid);
    input.insert(input.end(), bytes.begin(), bytes.end());
    WINBIO_IDENTITY secure;
    std::memset(&secure, 0, sizeof(secure));
    secure.Type = WINBIO_ID_TYPE_SECURE_ID;
    const qorsim::crypto::Digest digest = qorsim::crypto::Sha256(input.data(), input.size());
    static_assert(WINBIO_SECURE_ID_SIZE == sizeof(digest));
    std::memcpy(secure.Value.SecureId, digest.data(), digest.size());
    return secure;
}

}  // namespace wbiohost
