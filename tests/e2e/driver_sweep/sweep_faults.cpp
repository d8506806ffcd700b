#include "sweep_faults.h"

#include <chrono>
#include <cstddef>
#include <iterator>

#include "foundation/ioctl_codes.h"

namespace driversweep {

namespace {

// The error classes a driver fails a request with: the three that mean the
// request was called off, and two that mean the device could not do it.
constexpr DWORD kErrorClasses[] = {ERROR_OPERATION_ABORTED, ERROR_CANCELLED,
                                   ERROR_DRIVER_PROCESS_TERMINATED, ERROR_GEN_FAILURE,
                                   ERROR_DEVICE_NOT_AVAILABLE};
// The class of a driver that does not know the request.
constexpr DWORD kNotSupportedClass[] = {ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION};

// The simulator's capture answer: the capture head, then a BIR with its
// header, the ANSI 381 header and record and a one-byte image (the status).
constexpr DWORD kCaptureAnswerSize =
    static_cast<DWORD>(offsetof(WINBIO_CAPTURE_DATA, CaptureData.Data) + sizeof(WINBIO_BIR) +
                       sizeof(WINBIO_BIR_HEADER) + sizeof(WINBIO_BDB_ANSI_381_HEADER) +
                       sizeof(WINBIO_BDB_ANSI_381_RECORD) + 1);

// Requests the adapters send overlapped and collect when they complete.
bool IsOverlapped(DWORD code) {
    switch (code) {
        case IOCTL_BIOMETRIC_CAPTURE_DATA:
        case IOCTL_VENDOR_INFORMNSENSORIMAGESIZE:
        case IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE:
        case IOCTL_VENDOR_GETVERSION:
        case IOCTL_VENDOR_GETIDENTIFYTIME:
        case IOCTL_VENDOR_GETVERIFYTIME:
        case IOCTL_VENDOR_DOWNLOADFW:
            return true;
        default:
            return false;
    }
}

// Long enough for the adapter to find the request still outstanding.
constexpr std::chrono::milliseconds kCompletionDelay{2};

}  // namespace

std::string Fault::Name() const {
    if (kind == Kind::ShortAnswer) {
        return "answer of " + std::to_string(bytes) + " bytes";
    }
    return "error " + std::to_string(error) + (atCompletion ? " at completion" : " at once");
}

DWORD AnswerSize(const qorsim::JournalEntry& request) {
    return request.code == IOCTL_BIOMETRIC_CAPTURE_DATA ? kCaptureAnswerSize : request.outputSize;
}

std::vector<Fault> FaultsFor(const qorsim::JournalEntry& request, bool notSupportedToo) {
    std::vector<DWORD> errors(std::begin(kErrorClasses), std::end(kErrorClasses));
    if (notSupportedToo) {
        errors.insert(errors.end(), std::begin(kNotSupportedClass), std::end(kNotSupportedClass));
    }
    std::vector<Fault> faults;
    for (const DWORD error : errors) {
        faults.push_back({Fault::Kind::Error, error, 0, false});
        if (IsOverlapped(request.code)) {
            faults.push_back({Fault::Kind::Error, error, 0, true});
        }
    }
    const DWORD full = AnswerSize(request);
    if (full > 0) {
        faults.push_back({Fault::Kind::ShortAnswer, 0, 0, false});
    }
    if (full > 1) {
        faults.push_back({Fault::Kind::ShortAnswer, 0, full - 1, false});
    }
    return faults;
}

void Arm(qorsim::SimulatedSensor& sim, uint32_t n, const qorsim::JournalEntry& request,
         const Fault& fault) {
    if (fault.kind == Fault::Kind::ShortAnswer) {
        sim.AnswerRequestShort(n, fault.bytes);
        return;
    }
    sim.FailRequest(n, fault.error);
    if (fault.atCompletion) {
        // Every request of the flow with this code is held back, so the failing one is too.
        sim.CompleteLater(request.code, kCompletionDelay, 16);
    }
}

std::string RequestName(DWORD code) {
    const char* name = IoctlName(code);
    return name != nullptr ? name : "code " + std::to_string(code);
}

}  // namespace driversweep
