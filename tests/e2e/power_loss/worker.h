// The child of a power-loss round: it drives the loaded adapter libraries over
// the persistent simulated device, as the service and a user would, in a loop
// that only a kill ends: open the database (reconciling it with the chip),
// enroll new fingers and delete old ones, close, detach, reattach, and now and
// then reopen the device as after a restart. It acknowledges each step through
// the channel (see ledger.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/database_sequences.h"
#include "host/loaded_adapters.h"

namespace powerloss {

struct WorkerPlan {
    const qorhost::LoadedAdapters* adapters = nullptr;
    std::string deviceFile;
    qorhost::DatabaseLocation database;
    std::string programData;   // where the child's adapters write their logs
    uint32_t firstNumber = 1;  // of the fingers it enrolls
    uint64_t seed = 0;         // of its choices
    size_t mostRecords = 6;    // it deletes rather than enrolls beyond this
    int acknowledgements = -1;
};

// Never returns: it is killed, or it reports an error and exits.
[[noreturn]] void RunWorker(const WorkerPlan& plan);

}  // namespace powerloss
