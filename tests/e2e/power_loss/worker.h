// The child of a power-loss round: it drives the loaded adapter libraries over
// the persistent simulated device, as the service and a user would, in a loop
// that only a kill ends: a service unit created (its database opened, which
// reconciles it with the chip) and opened by a session, new fingers enrolled
// and old ones deleted, the session closed and the unit torn down, a new unit,
// and now and then the device reopened as after a restart. It acknowledges each step through
// the channel (see ledger.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/loaded_adapters.h"
#include "service/unit_configuration.h"

namespace powerloss {

struct WorkerPlan {
    const qorhost::LoadedAdapters* adapters = nullptr;
    std::string deviceFile;
    qorservice::UnitConfiguration configuration;  // of a database that exists
    std::string programData;                      // where the child's adapters write their logs
    uint32_t firstNumber = 1;                     // of the fingers it enrolls
    uint64_t seed = 0;                            // of its choices
    size_t mostRecords = 6;                       // it deletes rather than enrolls beyond this
    int acknowledgements = -1;
};

// Never returns: it is killed, or it reports an error and exits.
[[noreturn]] void RunWorker(const WorkerPlan& plan);

}  // namespace powerloss
