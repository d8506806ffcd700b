// The service's enrollment sequence on one biometric unit: the enrollment
// opened on the chip (plain, or authenticated with the chip's nonce), capture,
// push and update until the engine has its samples, the duplicate check and
// the commit, which reaches the storage adapter's AddRecord.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/biometric_unit.h"
#include "wbf.h"

namespace qorhost {

struct EnrollOutcome {
    const char* stage = "";  // the slot that gave `result`
    HRESULT result = S_OK;
    WINBIO_REJECT_DETAIL rejectDetail = 0;
    unsigned samples = 0;  // accepted samples
    bool duplicate = false;
    WINBIO_IDENTITY duplicateOf = {};  // the identity the chip already holds the finger under
    WINBIO_BIOMETRIC_SUBTYPE duplicateSubFactor = 0;
    std::optional<std::array<uint8_t, 32>> nonce;  // the chip's, for an authenticated enrollment
};

// `present` is called before each capture with the capture number (from 1);
// `retry` after a capture the sensor refused (a bad capture, no data), before
// the finger is asked for again; `progress` after each accepted sample with the
// samples still needed.
struct EnrollHooks {
    std::function<void(unsigned capture)> present;
    std::function<void(unsigned capture, HRESULT refused)> retry;
    std::function<void(unsigned accepted, unsigned remaining)> progress;
    unsigned maximumCaptures = 64;  // a bad finger never loops for ever
};

enum class EnrollKind {
    Plain,          // CreateEnrollment; the commit stores an account SID or a GUID
    Authenticated,  // CreateEnrollmentAuthenticated first; the commit stores a secure identity
};

// Enrolls `identity` on `subFactor`. A duplicate finger is discarded and
// reported as WINBIO_E_DUPLICATE_ENROLLMENT with the identity that holds it.
EnrollOutcome Enroll(BiometricUnit& unit, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor, const EnrollHooks& hooks,
                     const std::vector<uint8_t>& payload = {}, EnrollKind kind = EnrollKind::Plain);

}  // namespace qorhost
