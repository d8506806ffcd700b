// An enrollment as a client of the service drives it: begin, a capture per
// sample until the engine has enough (a refused sample asked for again), the
// commit, and the discard a client sends when the enrollment is left open.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "expected_outcomes.h"
#include "service/service_unit.h"

namespace driversweep {

// Where the enrollment stopped and with what; empty when it was committed.
// `present` puts the finger on the sensor before each capture.
Outcome EnrollOnUnit(qorservice::ServiceUnit& unit, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor, qorservice::EnrollKind kind,
                     const std::vector<uint8_t>& payload, const std::function<void()>& present);

}  // namespace driversweep
