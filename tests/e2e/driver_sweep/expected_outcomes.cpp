#include "expected_outcomes.h"

#include <algorithm>

#include "foundation/ioctl_codes.h"

namespace driversweep {

namespace {

constexpr const char* kStartCapture = "SensorAdapterStartCapture";
constexpr const char* kFinishCapture = "SensorAdapterFinishCapture";
constexpr const char* kPushDataToEngine = "SensorAdapterPushDataToEngine";
constexpr const char* kStorageAttach = "StorageAdapterAttach";
constexpr const char* kIdentify = "EngineAdapterIdentifyFeatureSet";
constexpr const char* kVerify = "EngineAdapterVerifyFeatureSet";
constexpr const char* kCreateEnrollment = "EngineAdapterCreateEnrollment";
constexpr const char* kCreateAuthenticated = "EngineAdapterCreateEnrollmentAuthenticated";
constexpr const char* kCheckForDuplicate = "EngineAdapterCheckForDuplicate";
constexpr const char* kCommit = "EngineAdapterCommitEnrollment";

const Outcome kRanThrough = {};

bool IsError(const Fault& fault) {
    return fault.kind == Fault::Kind::Error;
}

Outcome Mapped(const char* stage, const Fault& fault) {
    return {stage, MappedFailure(fault.error)};
}

// The requests of a capture cycle: the attributes (first capture after
// Attach), the capture itself, the template-room question of the first
// enrollment capture after Activate, and the engine's acceptance.
Outcome CaptureCycleRequest(DWORD code, const Fault& fault) {
    if (code == IOCTL_BIOMETRIC_GET_ATTRIBUTES) {
        // An answer short of the attributes is a failure, whatever the last error:
        // here none, a device failure.
        return IsError(fault) ? Mapped(kStartCapture, fault)
                              : Outcome{kStartCapture, WINBIO_E_DEVICE_FAILURE};
    }
    if (code == IOCTL_BIOMETRIC_CAPTURE_DATA) {
        if (IsError(fault) && !fault.atCompletion) {
            return Mapped(kStartCapture, fault);
        }
        if (IsError(fault)) {
            return fault.error == ERROR_DEVICE_NOT_AVAILABLE
                       ? Outcome{kFinishCapture, HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_AVAILABLE)}
                       : Mapped(kFinishCapture, fault);
        }
        // The status byte is the answer's last: a short answer never holds it,
        // and a status byte the driver did not return is not read. The capture
        // has no data, which also ends an enrollment: the service goes on only
        // after a refused sample.
        return {kFinishCapture, WINBIO_E_NO_CAPTURE_DATA};
    }
    if (code == IOCTL_VENDOR_ISFULLTEMPLATERECORD) {
        // An answer that does not come back leaves the preset "room".
        return IsError(fault) ? Mapped(kFinishCapture, fault) : kRanThrough;
    }
    if (code == IOCTL_VENDOR_ACCEPTSAMPLE) {
        // A missing accept status leaves 0, accepted.
        return IsError(fault) ? Mapped(kPushDataToEngine, fault) : kRanThrough;
    }
    return {"unexpected request " + RequestName(code), E_UNEXPECTED};
}

Outcome AttachRequest(DWORD code, bool firstEnrollNum, const Fault& fault) {
    if (code == IOCTL_VENDOR_GETENROLLNUM) {
        // Defaults are only for a driver that does not know the request: any
        // other failure, and an answer short of the three bytes, fails the
        // Attach that asked (the engine's first, then the storage adapter's).
        const char* stage = firstEnrollNum ? "EngineAdapterAttach" : kStorageAttach;
        return IsError(fault) ? Mapped(stage, fault) : Outcome{stage, WINBIO_E_DEVICE_FAILURE};
    }
    if (code == IOCTL_VENDOR_GETHOSTUUID) {
        // Without its whole UUID the storage adapter cannot tell its templates
        // from another host's: a short answer fails Attach as a device failure.
        return IsError(fault) ? Mapped(kStorageAttach, fault)
                              : Outcome{kStorageAttach, WINBIO_E_DEVICE_FAILURE};
    }
    // A template table that OpenDatabase cannot read leaves file and chip as
    // they are.
    if (code == IOCTL_VENDOR_GETFWTEMPLATE) {
        return kRanThrough;
    }
    return {"unexpected request " + RequestName(code), E_UNEXPECTED};
}

Outcome MatchRequest(Flow flow, DWORD code, const Fault& fault) {
    if (code != IOCTL_VENDOR_IDENTIFYFEATURE) {
        return CaptureCycleRequest(code, fault);
    }
    const char* stage = flow == Flow::CaptureIdentify ? kIdentify : kVerify;
    if (IsError(fault)) {
        return Mapped(stage, fault);
    }
    // A short match answer would read as status 0, a match with a zeroed
    // identity: it is a device failure instead.
    return {stage, WINBIO_E_DEVICE_FAILURE};
}

Outcome EnrollmentRequest(Flow flow, DWORD code, bool firstRoomQuestion, const Fault& fault) {
    switch (code) {
        case IOCTL_VENDOR_ISFULLTEMPLATERECORD:
            if (!firstRoomQuestion) {
                return CaptureCycleRequest(code, fault);
            }
            return IsError(fault)
                       ? Mapped(flow == Flow::AuthenticatedEnrollment ? kCreateAuthenticated
                                                                      : kCreateEnrollment,
                                fault)
                       : kRanThrough;
        case IOCTL_VENDOR_ENROLLBEGIN:
            return Mapped(kCreateEnrollment, fault);
        case IOCTL_VENDOR_ENROLLBEGINAUTH:
            return IsError(fault) ? Mapped(kCreateAuthenticated, fault) : kRanThrough;
        case IOCTL_VENDOR_CHECKFORDUPLICATE:
            if (IsError(fault)) {
                return Mapped(kCheckForDuplicate, fault);
            }
            // A short answer would read as status 0, a duplicate of a zeroed
            // identity: it is a device failure instead.
            return {kCheckForDuplicate, WINBIO_E_DEVICE_FAILURE};
        case IOCTL_VENDOR_GETFWTEMPLATE:
            // A short table finds no duplicate; the commit goes on.
            return IsError(fault) ? Mapped(kCommit, fault) : kRanThrough;
        case IOCTL_VENDOR_GETHOSTUUID:
            // Part of a UUID would compare the table against another host.
            return IsError(fault) ? Mapped(kCommit, fault)
                                  : Outcome{kCommit, WINBIO_E_DEVICE_FAILURE};
        case IOCTL_VENDOR_ENROLLCOMMIT:
        case IOCTL_VENDOR_ENROLLCOMMITSECURE:
            return Mapped(kCommit, fault);
        default:
            return CaptureCycleRequest(code, fault);
    }
}

Outcome ControlRequest(DWORD code, const Fault& fault) {
    if (!IsError(fault)) {
        // The caller's buffers: whatever the driver wrote is handed back.
        return kRanThrough;
    }
    const bool sensor = code == IOCTL_VENDOR_GETVERSION ||
                        code == IOCTL_VENDOR_INFORMNSENSORIMAGESIZE ||
                        code == IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE;
    const std::string slot =
        sensor ? "SensorAdapterControlUnitPrivileged" : "EngineAdapterControlUnitPrivileged";
    return {slot + " " + RequestName(code), MappedFailure(fault.error)};
}

}  // namespace

const char* FlowName(Flow flow) {
    switch (flow) {
        case Flow::Attach:
            return "attach";
        case Flow::CaptureIdentify:
            return "capture with identify";
        case Flow::CaptureVerify:
            return "capture with verify";
        case Flow::PlainEnrollment:
            return "plain enrollment";
        case Flow::AuthenticatedEnrollment:
            return "authenticated enrollment";
        case Flow::ControlUnits:
            return "control units";
        case Flow::Deletion:
            return "deletion";
        case Flow::DeleteEverything:
            return "delete everything";
    }
    return "?";
}

Outcome Ended(const char* stage, HRESULT result) {
    return SUCCEEDED(result) ? Outcome{} : Outcome{stage, result};
}

HRESULT MappedFailure(DWORD win32Error) {
    switch (win32Error) {
        case ERROR_OPERATION_ABORTED:
        case ERROR_CANCELLED:
        case ERROR_DRIVER_PROCESS_TERMINATED:
            return WINBIO_E_CANCELED;
        default:
            return WINBIO_E_DEVICE_FAILURE;
    }
}

Outcome ExpectedOutcome(Flow flow, const std::vector<DWORD>& requests, size_t n,
                        const Fault& fault) {
    const DWORD code = requests.at(n - 1);
    switch (flow) {
        case Flow::Attach: {
            const auto before = requests.begin() + static_cast<ptrdiff_t>(n - 1);
            return AttachRequest(
                code, std::find(requests.begin(), before, IOCTL_VENDOR_GETENROLLNUM) == before,
                fault);
        }
        case Flow::CaptureIdentify:
        case Flow::CaptureVerify:
            return MatchRequest(flow, code, fault);
        case Flow::PlainEnrollment:
        case Flow::AuthenticatedEnrollment: {
            const auto before = requests.begin() + static_cast<ptrdiff_t>(n - 1);
            const bool first =
                std::find(requests.begin(), before, IOCTL_VENDOR_ISFULLTEMPLATERECORD) == before;
            return EnrollmentRequest(flow, code, first, fault);
        }
        case Flow::ControlUnits:
            return ControlRequest(code, fault);
        case Flow::Deletion:
        case Flow::DeleteEverything:
            break;  // told by the request's input: ExpectedDeletionOutcome
    }
    return {"unknown flow", E_UNEXPECTED};
}

}  // namespace driversweep
