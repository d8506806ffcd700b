// The control-unit slots, which pass three vendor requests of privileged
// clients to the driver, and the power notification.

#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/control_unit.h"
#include "foundation/ioctl_codes.h"
#include "foundation/power_event.h"

namespace {

// One request the control-unit slots accept, with the words used for it in the log.
struct PassThrough {
    DWORD code;
    const char* name;         // logged before the request
    const char* requestWord;  // names the request in its failure line
};

// Both slots look codes up here, so a new row makes the plain slot accept the code and the
// privileged slot forward it.
constexpr PassThrough kPassThroughs[] = {
    {IOCTL_VENDOR_GETIDENTIFYTIME, "IOCTL_VENDOR_GETIDENTIFYTIME", "GetIdentifyTime"},
    {IOCTL_VENDOR_GETVERIFYTIME, "IOCTL_VENDOR_GETVERIFYTIME", "GetVerifyTime"},
    {IOCTL_VENDOR_DOWNLOADFW, "IOCTL_VENDOR_DOWNLOADFW", "FwDownload"},
};

// Null means the code is not in the table, which both callers turn into E_INVALIDARG.
const PassThrough* FindPassThrough(ULONG code) {
    for (const PassThrough& entry : kPassThroughs) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// Answers whether a code is known, after the shared argument check. An S_OK from here means only
// that the code was accepted, not that the chip did something.
HRESULT EngineAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                 SIZE_T SendBufferSize, PUCHAR ReceiveBuffer,
                                 SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                                 PULONG OperationStatus) {
    static constexpr const char* kFn = "EngineAdapterControlUnit";
    ENGINE_LOG_ENTRY(kFn);
    const ControlUnitArgs args{ControlCode,       SendBuffer,      SendBufferSize, ReceiveBuffer,
                               ReceiveBufferSize, ReceiveDataSize, OperationStatus};
    HRESULT hr = CheckAndClearControlUnit(Pipeline, args, true);
    if (SUCCEEDED(hr)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "ControlCode:%#x SendBufferSize:%#x ReceiveBufferSize:%#x",
             ControlCode, static_cast<unsigned>(SendBufferSize),
             static_cast<unsigned>(ReceiveBufferSize));
        // Known codes are accepted without a request: only privileged clients reach the chip.
        hr = FindPassThrough(ControlCode) != nullptr ? S_OK : E_INVALIDARG;
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT EngineAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode,
                                           PUCHAR SendBuffer, SIZE_T SendBufferSize,
                                           PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                           PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
    static constexpr const char* kFn = "EngineAdapterControlUnitPrivileged";
    ENGINE_LOG_ENTRY(kFn);
    const ControlUnitArgs args{ControlCode,       SendBuffer,      SendBufferSize, ReceiveBuffer,
                               ReceiveBufferSize, ReceiveDataSize, OperationStatus};
    // The Pipeline dereference further down has no null test of its own: it depends on this check
    // failing for a null pipeline.
    HRESULT hr = CheckAndClearControlUnit(Pipeline, args, true);
    if (SUCCEEDED(hr)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "ControlCode: %#x SendBufferSize: %#x ReceiveBufferSize: %#x",
             ControlCode, static_cast<unsigned>(SendBufferSize),
             static_cast<unsigned>(ReceiveBufferSize));
        const PassThrough* request = FindPassThrough(ControlCode);
        // The context is tested before the code, so an unknown code on a pipeline without a
        // context gives WINBIO_E_INVALID_DEVICE_STATE here, but E_INVALIDARG from the unprivileged
        // slot, which does not look at the context.
        if (Pipeline->EngineContext == nullptr) {
            hr = WINBIO_E_INVALID_DEVICE_STATE;
        } else if (request == nullptr) {
            hr = E_INVALIDARG;
        } else {
            QLOG(LOG_LEVEL_TRACE, kFn, "%s", request->name);
            // The request runs on the OVERLAPPED kept in the engine context, which is why a
            // context is required above. The function name, line and request word go along for the
            // failure line in the log.
            hr = ForwardControlUnitRequest(Pipeline->SensorHandle,
                                           Pipeline->EngineContext->m_Overlapped, args, kFn,
                                           __LINE__, request->requestWord);
        }
    }
    // Every path, refused or forwarded, leaves through this point, so the exit line carries the
    // final result.
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

// Validates the event and reports the outcome; no request goes to the chip and no engine state
// changes. A null pipeline gives E_POINTER before the event is looked at or logged.
HRESULT EngineAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType) {
    static constexpr const char* kFn = "EngineAdapterNotifyPowerChange";
    ENGINE_LOG_ENTRY(kFn);
    HRESULT hr = E_POINTER;
    if (Pipeline != nullptr) {
        QLOG(LOG_LEVEL_TRACE, kFn, "PowerEventType: %#x", PowerEventType);
        hr = IsKnownPowerEvent(PowerEventType) ? S_OK : E_INVALIDARG;
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
