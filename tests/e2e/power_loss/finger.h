// The fingers the power-loss loop enrolls: each has a number that no other
// finger of the run shares, from which its identity, sub-factor and finger
// signature follow, so the parent can tell what the chip and the database file
// must hold from the numbers the child acknowledged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/simulated_sensor.h"
#include "wbf.h"

namespace powerloss {

enum class FingerKind {
    Account,  // a plain enrollment committed under an account SID
    Secure,   // an authenticated enrollment committed under a secure identity
};

struct Finger {
    FingerKind kind = FingerKind::Account;
    uint32_t number = 0;

    auto operator<=>(const Finger&) const = default;
};

WINBIO_IDENTITY IdentityOf(const Finger& finger);
WINBIO_BIOMETRIC_SUBTYPE SubFactorOf(const Finger& finger);
// The finger the simulated chip sees when it is touched.
uint32_t SignatureOf(const Finger& finger);

// What the chip's template slot and the database record keep of the finger.
uint8_t IdentityCodeOf(const Finger& finger);  // 0 account SID, 1 secure identity
qorsim::IdentityValue StoredIdentityOf(const Finger& finger);

// The finger a stored record stands for; nothing for an identity this run did
// not make.
std::optional<Finger> FingerOf(const WINBIO_IDENTITY& identity);

// "account 12", "secure 7": as the acknowledgement lines name a finger.
std::string NameOf(const Finger& finger);
std::optional<Finger> ParseFinger(const std::string& kindWord, const std::string& numberWord);

}  // namespace powerloss
