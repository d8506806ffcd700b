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

// The outcome of a deletion (`flow`, on a chip whose table carries host UUIDs
// or not) whose `request` meets `fault`: the chip's table at the start of the
// delete loop, then the chip deletes. A refused delete-all is taken over by
// single deletes, which then succeed. A deletion goes on without a request
// only where nothing of this host can stay on the chip: a table the driver
// does not know matters not once a delete-all has cleared the chip; otherwise
// it fails the deletion as a device failure, as any failed single delete does.
Outcome ExpectedDeletionOutcome(Flow flow, bool hostUuids, const qorsim::JournalEntry& request,
                                const Fault& fault);

}  // namespace driversweep
