// Every sensor and engine slot but Attach and Detach, called once over an
// attached and activated unit, each through a caller's hook, so tests and
// benchmarks can measure slot by slot (the heap allocations of each, say).
// The order gives each slot the state it works on: captures before the calls
// that use their sample, an enrollment before its status and hash.
#pragma once

#include <functional>

#include "wbf.h"

namespace slottour {

// Runs one slot call. `adapter` is "sensor" or "engine", `slot` the slot's
// name in its table; `call` makes the call and returns its result.
using SlotHook = std::function<void(const char* adapter, const char* slot,
                                    const std::function<HRESULT()>& call)>;

// Work between slot calls, outside any hook: the service's waits and the
// user's finger. `presentFinger` puts an enrolled finger on the sensor.
struct TourSetting {
    WINBIO_PIPELINE* pipeline = nullptr;
    std::function<void()> presentFinger;
};

// CommitEnrollment is called with no enrollment in progress (it refuses), so
// the chip's templates stay as they were and the tour can run again.

void RunSlotTour(const TourSetting& setting, const SlotHook& hook);

}  // namespace slottour
