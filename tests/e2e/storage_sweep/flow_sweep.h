// Runs a flow once to count its driver requests, then once per request and
// fault, each time on a fresh unit: the flow's result must be the one its
// failure rule gives, and after the next open the database file and the chip
// must agree, with the templates the flow had no business touching still there.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver_fault.h"
#include "host/loaded_adapters.h"
#include "sweep_unit.h"

namespace storagesweep {

struct Flow {
    std::string name;
    ChipKind chipKind = ChipKind::HostUuids;
    UnitState state;
    // What the service has done before the flow (opened the database, say); S_OK.
    std::function<HRESULT(SweepUnit&)> prepare;
    // The flow itself, as the service runs it; its result.
    std::function<HRESULT(SweepUnit&)> run;
    HRESULT cleanResult = S_OK;
    // The requests the flow sends without a fault, so a flow that stops
    // reaching the driver cannot pass as an empty sweep.
    size_t cleanRequests = 0;
    // How the flow handles the failure of each of its requests.
    std::function<OnFailure(const qorsim::JournalEntry&)> onFailure;
    // Templates, by chip slot, that must still be there after the next open.
    std::map<size_t, qorsim::TemplateSlot> kept;
};

// The templates of `slots` in `state`, for Flow::kept.
std::map<size_t, qorsim::TemplateSlot> TemplatesAt(const UnitState& state,
                                                   const std::vector<size_t>& slots);

struct SweepCounts {
    size_t requests = 0;
    size_t runs = 0;
};

// Sweeps `flow` with databases in `folder`; prints and records one summary line.
SweepCounts Sweep(const qorhost::LoadedAdapters& adapters, const std::filesystem::path& folder,
                  const Flow& flow);

}  // namespace storagesweep
