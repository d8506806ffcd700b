// The service's flows that the sweep runs, each on a unit already created and
// opened by a session (the attach flow apart, which is the creation and the
// session itself), driven as a client drives the service's unit.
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
