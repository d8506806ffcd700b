/*
 * Turns one journaled driver request into the faults worth trying on it and predicts what a flow
 * must return for each. FaultsFor lists the faults, Arm sets one on the simulated sensor before
 * the flow runs, and ExpectedResult combines the fault with the flow's rule and its clean result.
 * The text helpers only label runs and results in test messages.
 */
#include "driver_fault.h"

#include <cstdio>

#include "foundation/ioctl_codes.h"

namespace storagesweep {

namespace {

// Called off, failed by the device, and not known to the driver.
constexpr DWORD kErrorClasses[] = {
    ERROR_OPERATION_ABORTED, ERROR_CANCELLED,     ERROR_DRIVER_PROCESS_TERMINATED,
    ERROR_GEN_FAILURE,       ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION};

// The kind is checked first because a short answer's value is a byte count: one byte would
// otherwise read as ERROR_INVALID_FUNCTION, which is 1.
bool IsNotSupported(const DriverFault& fault) {
    return fault.kind == DriverFault::Kind::Error &&
           (fault.value == ERROR_NOT_SUPPORTED || fault.value == ERROR_INVALID_FUNCTION);
}

}  // namespace

std::string DriverFault::Name() const {
    return (kind == Kind::Error ? "error " : "short answer of ") + std::to_string(value) +
           (kind == Kind::Error ? "" : " bytes");
}

void DriverFault::Arm(qorsim::SimulatedSensor& sim, uint32_t n) const {
    if (kind == Kind::Error) {
        sim.FailRequest(n, value);
    } else {
        sim.AnswerRequestShort(n, value);
    }
}

// An answer of 4 bytes gets the six errors and short answers of 0 and 3 bytes, eight faults in
// all; a 1-byte answer gets seven and a request without output six.
std::vector<DriverFault> FaultsFor(const qorsim::JournalEntry& request) {
    std::vector<DriverFault> faults;
    for (DWORD error : kErrorClasses) {
        faults.push_back({DriverFault::Kind::Error, error});
    }
    if (request.outputSize > 0) {
        faults.push_back({DriverFault::Kind::Short, 0});
    }
    if (request.outputSize > 1) {
        faults.push_back({DriverFault::Kind::Short, request.outputSize - 1});
    }
    return faults;
}

HRESULT MappedDriverError(DWORD error) {
    switch (error) {
        case ERROR_OPERATION_ABORTED:
        case ERROR_CANCELLED:
        case ERROR_DRIVER_PROCESS_TERMINATED:
            return WINBIO_E_CANCELED;
        // The two errors for an unknown request land here too, so under a Mapped rule they count
        // as a device failure.
        default:
            return WINBIO_E_DEVICE_FAILURE;
    }
}

HRESULT ExpectedResult(const FailureRule& rule, const DriverFault& fault, HRESULT clean) {
    // A short answer the rule tolerates returns the clean result whatever onFailure says. One that
    // fails is never taken as not supported, so GoesOnWhenNotSupported still gives
    // WINBIO_E_DEVICE_FAILURE for it.
    const bool failed = fault.kind == DriverFault::Kind::Error || rule.shortAnswerFails;
    if (!failed || rule.onFailure == OnFailure::GoesOn ||
        (rule.onFailure == OnFailure::GoesOnWhenNotSupported && IsNotSupported(fault))) {
        return clean;
    }
    // A short answer fails with no error of its own: "any other" in the mapping.
    return fault.kind == DriverFault::Kind::Error ? MappedDriverError(fault.value)
                                                  : WINBIO_E_DEVICE_FAILURE;
}

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string RequestName(const qorsim::JournalEntry& request) {
    std::string name;
    switch (request.code) {
        case IOCTL_VENDOR_GETFWTEMPLATE:
            return "GETFWTEMPLATE";
        case IOCTL_VENDOR_GETENROLLNUM:
            return "GETENROLLNUM";
        case IOCTL_VENDOR_GETHOSTUUID:
            return "GETHOSTUUID";
        case IOCTL_VENDOR_CHECKFORDUPLICATE:
            return "CHECKFORDUPLICATE";
        case IOCTL_VENDOR_ENROLLCOMMIT:
            return "ENROLLCOMMIT";
        case IOCTL_VENDOR_DELETERECORD:
            name = "DELETERECORD";
            break;
        default:
            return "request " + std::to_string(request.code);
    }
    // Only DELETERECORD gets here, the other codes having returned. Its single input byte is the
    // slot, or 0xFF for all of them; input of another size leaves the bare name.
    if (request.input.size() == 1) {
        name += request.input[0] == 0xFF ? " of every slot"
                                         : " of slot " + std::to_string(request.input[0]);
    }
    return name;
}

}  // namespace storagesweep
