// Runs a flow once to count its driver requests, then once per request and
// fault, each time on a fresh chip and file: the flow's result must be the one
// its failure rule gives, and after the next open (a new unit's creation and
// session) the database file and the chip must agree, with the templates the
// flow had no business touching still there.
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
    // What the service has done before the flow (a unit created with its
    // session, say); S_OK. None where the flow is a unit's creation.
    std::function<HRESULT(SweepUnit&)> prepare;
    // The flow itself, a client operation or a unit's creation; its result.
    std::function<HRESULT(SweepUnit&)> run;
    HRESULT cleanResult = S_OK;
    // The requests the flow sends without a fault, so a flow that stops
    // reaching the driver cannot pass as an empty sweep.
    size_t cleanRequests = 0;
    // How the flow takes the faults of each of its requests.
    std::function<FailureRule(const qorsim::JournalEntry&)> onFailure;
    // The same, where the request's place tells whose it is (the n-th, from
    // 1); when set, it answers instead of onFailure.
    std::function<FailureRule(const qorsim::JournalEntry&, uint32_t n)> onFailureAt;
    // Checks of the unit as the run left it with `result`, before the next
    // open reconciles anything.
    std::function<void(SweepUnit&, HRESULT result)> afterRun;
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
