// The check after every run of the database file sweep, made with the chip's
// own matching before the reopen reconciles anything: a finger whose
// enrollment was reported failed, or whose deletion was reported done, does not
// identify; one whose enrollment was reported done does.
#pragma once

#include <gtest/gtest.h>

#include "database_flows.h"
#include "sweep_bench.h"

namespace filesweep {

::testing::AssertionResult FingersAsReported(const DatabaseFlow& flow, HRESULT result,
                                             Bench& bench);

}  // namespace filesweep
