// The driver faults of the sweep and what the adapters must make of them.
#pragma once

#include <string>
#include <vector>

#include "sim/simulated_sensor.h"
#include "wbf.h"

namespace storagesweep {

// A failed request (its Win32 error) or a short answer (at most `bytes`).
struct DriverFault {
    enum class Kind { Error, Short };
    Kind kind = Kind::Error;
    DWORD value = 0;

    std::string Name() const;
    // Arms the fault for the `n`th request from now.
    void Arm(qorsim::SimulatedSensor& sim, uint32_t n) const;
};

// The error classes (ERROR_NOT_SUPPORTED and ERROR_INVALID_FUNCTION among
// them: a driver that does not know the request), then the short answers that mean something for a
// request of `outputSize` bytes: none when it answers nothing, 0 bytes, and
// one byte less than the answer where that is not 0 again.
std::vector<DriverFault> FaultsFor(const qorsim::JournalEntry& request);

// What a flow does when one of its requests fails.
enum class OnFailure {
    Mapped,  // ends with the common failure mapping of the driver's error
    GoesOn,  // a request the driver may not support: the flow's result stands
    // A request the flow can do without, but only when the driver does not
    // know it; any other failure is mapped.
    GoesOnWhenNotSupported,
};

// How a flow takes the faults of one of its requests: what a failure does,
// and whether an answer short of the full one is a failure (with no error of
// its own). A request whose short answer is no failure has its byte count
// not examined, or takes what came back.
struct FailureRule {
    OnFailure onFailure = OnFailure::Mapped;
    bool shortAnswerFails = false;
};

// The flow's result for `fault` on a request with `rule`, `clean` being its
// result without a fault.
HRESULT ExpectedResult(const FailureRule& rule, const DriverFault& fault, HRESULT clean);

// The common failure mapping of a driver error.
HRESULT MappedDriverError(DWORD error);

std::string RequestName(const qorsim::JournalEntry& request);

// "0x80098036", for comparing results with a readable message.
std::string Hex(HRESULT hr);

}  // namespace storagesweep
