// What the service must see when one driver request of a flow fails or answers
// short: the slot that reports it and its HRESULT, from the adapters' rules for
// each request (the common failure mapping, its variation for a capture that
// fails on completion, the requests whose failure is no error, and the answers
// whose byte count is not examined).
#pragma once

#include <string>
#include <vector>

#include "sweep_faults.h"
#include "wbf.h"

namespace driversweep {

enum class Flow {
    Attach,                   // the unit's creation, its database opened, and the first session
    CaptureIdentify,          // capture, push to the engine, IdentifyFeatureSet
    CaptureVerify,            // capture, push to the engine, VerifyFeatureSet
    PlainEnrollment,          // CreateEnrollment .. CommitEnrollment with an account SID
    AuthenticatedEnrollment,  // CreateEnrollmentAuthenticated first, a secure identity
    ControlUnits,             // the privileged control-unit requests of sensor and engine
    Deletion,                 // DeleteRecord of the starting finger's identity and finger
    DeleteEverything,         // DeleteRecord of the wildcard on every finger
};

const char* FlowName(Flow flow);

// Where a flow stopped: the slot that gave `result`; empty when it ran through.
struct Outcome {
    std::string stage;
    HRESULT result = S_OK;

    bool operator==(const Outcome&) const = default;
};

// What a flow that stopped at `stage` with `result` ended with: nothing when
// the result is a success.
Outcome Ended(const char* stage, HRESULT result);

// The common mapping of a failed request's Win32 error.
HRESULT MappedFailure(DWORD win32Error);

// The outcome of `flow` when its `n`th request (1-based) of `requests` meets `fault`.
Outcome ExpectedOutcome(Flow flow, const std::vector<DWORD>& requests, size_t n,
                        const Fault& fault);

}  // namespace driversweep
