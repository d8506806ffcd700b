// The checks after every run of the sweep, made with the chip's own matching
// before the restart reconciles anything: the chip answers identification
// alone, so a finger whose enrollment was reported failed, or whose deletion
// was reported done, must not identify; one whose enrollment was reported
// done must.
#pragma once

#include <gtest/gtest.h>

#include "expected_outcomes.h"
#include "sweep_bench.h"

namespace driversweep {

::testing::AssertionResult FingersAsReported(Flow flow, const Outcome& outcome, SweepBench& bench);

}  // namespace driversweep
