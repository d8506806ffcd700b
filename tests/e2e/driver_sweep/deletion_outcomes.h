// What the service must see when one driver request of a deletion fails or
// answers short, and the flows that delete.
#pragma once

#include "expected_outcomes.h"
#include "sim/simulated_sensor.h"
#include "sweep_bench.h"

namespace driversweep {

bool IsDeletion(Flow flow);

// Deletes the starting finger (Flow::Deletion) or everything (Flow::DeleteEverything).
Outcome RunDeletion(Flow flow, SweepBench& bench);

// The outcome of a deletion whose `request` meets `fault`: the chip's table at
// the start of the delete loop, then the chip deletes. Only a driver that does
// not know a request lets the deletion go on without it, and none of the
// sweep's faults says that; a refused delete-all alone is taken over by single
// deletes, which then succeed.
Outcome ExpectedDeletionOutcome(const qorsim::JournalEntry& request, const Fault& fault);

}  // namespace driversweep
