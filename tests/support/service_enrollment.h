// An enrollment as a client of the service drives it: begin, a capture per
// sample until the engine has enough (a refused sample asked for again), the
// commit, and the discard a client sends when the enrollment is left open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/service_unit.h"

namespace testsupport {

// Where the enrollment stopped (the slot that gave `result`); an empty stage
// and S_OK when it was committed.
struct EnrollResult {
    std::string stage;
    HRESULT result = S_OK;
};

// `present` puts the finger on the sensor before each capture.
EnrollResult EnrollOnUnit(qorservice::ServiceUnit& unit, const WINBIO_IDENTITY& identity,
                          WINBIO_BIOMETRIC_SUBTYPE subFactor, qorservice::EnrollKind kind,
                          const std::vector<uint8_t>& payload,
                          const std::function<void()>& present);

}  // namespace testsupport
