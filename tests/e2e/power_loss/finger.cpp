/*
 * Derives everything a test needs to know about a finger from its kind and number: identity,
 * sub-factor, signature and printed name. The number is embedded in the identity, so FingerOf can
 * recover the finger from an identity alone, with no table to look it up in. ParseFinger does the
 * same for the two words that NameOf prints.
 */
#include "finger.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace powerloss {

namespace {

// S-1-5-21-1-2-3-<number>: the number is the account's relative id.
constexpr uint8_t kAccountPrefix[24] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0,
                                        1, 0, 0, 0, 2, 0, 0, 0, 3,  0, 0, 0};
constexpr size_t kAccountSize = 28;
// A secure identity: a fixed head, then the number in the last four bytes.
constexpr uint8_t kSecurePrefix[28] = {'p',  'o',  'w',  'e',  'r',  '-',  'l', 'o', 's', 's',
                                       0xA5, 0x5A, 0xC3, 0x3C, 0x0F, 0xF0, 1,   2,   3,   4,
                                       5,    6,    7,    8,    9,    10,   11,  12};

// Lowest byte first, the order a SID uses for its sub-authorities: 0x01020304 is stored as 04 03
// 02 01. NumberAt must read the same order.
void PutNumber(uint8_t* bytes, uint32_t number) {
    for (int k = 0; k < 4; ++k) {
        bytes[k] = static_cast<uint8_t>(number >> (8 * k));
    }
}

uint32_t NumberAt(const uint8_t* bytes) {
    uint32_t number = 0;
    for (int k = 0; k < 4; ++k) {
        // Widened before the shift, since a byte of 0x80 or more moved up by 24 would not fit a
        // signed int.
        number |= static_cast<uint32_t>(bytes[k]) << (8 * k);
    }
    return number;
}

}  // namespace

// Both forms end in the four number bytes: 24 + 4 = 28 for an account, 28 + 4 = 32 for a secure
// identity. Fingers of different kinds may therefore share a number and still have different
// identities.
WINBIO_IDENTITY IdentityOf(const Finger& finger) {
    WINBIO_IDENTITY identity = {};
    if (finger.kind == FingerKind::Account) {
        identity.Type = WINBIO_ID_TYPE_SID;
        identity.Value.AccountSid.Size = kAccountSize;
        std::memcpy(identity.Value.AccountSid.Data, kAccountPrefix, sizeof kAccountPrefix);
        PutNumber(identity.Value.AccountSid.Data + sizeof kAccountPrefix, finger.number);
    } else {
        identity.Type = WINBIO_ID_TYPE_SECURE_ID;
        std::memcpy(identity.Value.SecureId, kSecurePrefix, sizeof kSecurePrefix);
        PutNumber(identity.Value.SecureId + sizeof kSecurePrefix, finger.number);
    }
    return identity;
}

WINBIO_BIOMETRIC_SUBTYPE SubFactorOf(const Finger& finger) {
    // Stays within 1 to 10: number 9 gives 10, number 10 gives 1 again. Fingers whose numbers
    // differ by ten share a sub-factor, so it does not tell them apart.
    return static_cast<WINBIO_BIOMETRIC_SUBTYPE>(1 + finger.number % 10);
}

uint32_t SignatureOf(const Finger& finger) {
    // The kind plays no part here, so an account and a secure finger with the same number would
    // have the same signature.
    return 0x50000 + finger.number;
}

uint8_t IdentityCodeOf(const Finger& finger) {
    return finger.kind == FingerKind::Account ? 0 : 1;
}

qorsim::IdentityValue StoredIdentityOf(const Finger& finger) {
    const WINBIO_IDENTITY identity = IdentityOf(finger);
    // Zeroed first, because an account fills only the first 28 bytes and whatever follows must
    // compare equal.
    qorsim::IdentityValue stored = {};
    if (finger.kind == FingerKind::Account) {
        std::copy_n(identity.Value.AccountSid.Data, kAccountSize, stored.begin());
    } else {
        std::copy_n(identity.Value.SecureId, stored.size(), stored.begin());
    }
    return stored;
}

std::optional<Finger> FingerOf(const WINBIO_IDENTITY& identity) {
    // Type and size are checked before the bytes are read as an account, and an identity with
    // another prefix gives nullopt instead of a wrong number.
    if (identity.Type == WINBIO_ID_TYPE_SID && identity.Value.AccountSid.Size == kAccountSize &&
        std::memcmp(identity.Value.AccountSid.Data, kAccountPrefix, sizeof kAccountPrefix) == 0) {
        return Finger{FingerKind::Account,
                      NumberAt(identity.Value.AccountSid.Data + sizeof kAccountPrefix)};
    }
    if (identity.Type == WINBIO_ID_TYPE_SECURE_ID &&
        std::memcmp(identity.Value.SecureId, kSecurePrefix, sizeof kSecurePrefix) == 0) {
        return Finger{FingerKind::Secure, NumberAt(identity.Value.SecureId + sizeof kSecurePrefix)};
    }
    return std::nullopt;
}

std::string NameOf(const Finger& finger) {
    return (finger.kind == FingerKind::Account ? "account " : "secure ") +
           std::to_string(finger.number);
}

std::optional<Finger> ParseFinger(const std::string& kindWord, const std::string& numberWord) {
    Finger finger;
    if (kindWord == "account") {
        finger.kind = FingerKind::Account;
    } else if (kindWord == "secure") {
        finger.kind = FingerKind::Secure;
    } else {
        return std::nullopt;
    }
    const char* end = numberWord.data() + numberWord.size();
    const auto [stop, error] = std::from_chars(numberWord.data(), end, finger.number);
    // The whole word must be a number: "12x" stops at the x, an out-of-range value sets the error,
    // and a sign or leading space is not accepted.
    if (error != std::errc() || stop != end || numberWord.empty()) {
        return std::nullopt;
    }
    return finger;
}

}  // namespace powerloss
