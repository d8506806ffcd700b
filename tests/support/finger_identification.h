// Whether a finger still unlocks the machine: the chip answers identification
// alone, so a template left on it identifies its finger whatever the database
// says. The sweeps check with this, after every run, that a finger whose
// enrollment was reported failed, or whose deletion was reported done, does not.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "host/pipeline.h"
#include "sim/simulated_sensor.h"

namespace testsupport {

// A service unit over `sim`, created without a database (so nothing is
// reconciled first) and opened by a session, the finger touched and
// identified by the chip's own matching (authenticated, so that a template of
// any identity type is named). Success when the chip names an identity for
// it; failure when it does not (with the reason), or when the check itself
// could not run.
::testing::AssertionResult FingerIdentifies(const qorhost::AdapterTables& tables,
                                            qorsim::SimulatedSensor& sim, uint32_t finger);

// The two sides of the invariant, for EXPECT_TRUE: the check ran and the chip
// did not identify the finger.
::testing::AssertionResult FingerDoesNotIdentify(const qorhost::AdapterTables& tables,
                                                 qorsim::SimulatedSensor& sim, uint32_t finger);

}  // namespace testsupport
