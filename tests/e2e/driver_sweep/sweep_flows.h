// The service's flows that the sweep runs, each on a unit already attached
// (the attach flow apart, which is the attach itself), driven through the host
// library as the service drives them.
#pragma once

#include "expected_outcomes.h"
#include "sweep_bench.h"

namespace driversweep {

struct FlowRun {
    Outcome outcome;
    // The driver status a failed control-unit request handed back.
    ULONG operationStatus = 0;
};

// Whether the flow starts on an attached unit with its database open.
bool StartsAttached(Flow flow);

FlowRun RunFlow(Flow flow, SweepBench& bench);

}  // namespace driversweep
