// The capture purposes the chip knows.
#pragma once

#include <cstdint>

#include "wbf.h"

namespace qorsim::detail {

inline bool IsEnrollPurpose(uint8_t purpose) {
    return purpose == WINBIO_PURPOSE_ENROLL || purpose == WINBIO_PURPOSE_ENROLL_FOR_VERIFICATION ||
           purpose == WINBIO_PURPOSE_ENROLL_FOR_IDENTIFICATION;
}

// Exactly one of the six purposes; no combinations.
inline bool IsValidPurpose(uint8_t purpose) {
    return IsEnrollPurpose(purpose) || purpose == WINBIO_PURPOSE_VERIFY ||
           purpose == WINBIO_PURPOSE_IDENTIFY || purpose == WINBIO_PURPOSE_AUDIT;
}

}  // namespace qorsim::detail
