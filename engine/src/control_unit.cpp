// The control-unit slots, which pass three vendor requests of privileged
// clients to the driver, and the power notification.

#include <algorithm>

#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"

namespace {

struct PassThrough {
    DWORD code;
    const char* name;         // logged before the request
    const char* requestWord;  // names the request in its failure line
};

constexpr PassThrough kPassThroughs[] = {
    {IOCTL_VENDOR_GETIDENTIFYTIME, "IOCTL_VENDOR_GETIDENTIFYTIME", "GetIdentifyTime"},
    {IOCTL_VENDOR_GETVERIFYTIME, "IOCTL_VENDOR_GETVERIFYTIME", "GetVerifyTime"},
    {IOCTL_VENDOR_DOWNLOADFW, "IOCTL_VENDOR_DOWNLOADFW", "FwDownload"},
};

const PassThrough* FindPassThrough(ULONG code) {
    for (const PassThrough& entry : kPassThroughs) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}

// The driver takes 32-bit sizes; a larger caller buffer is offered as 4 GiB - 1.
DWORD DriverSize(SIZE_T size) {
    return static_cast<DWORD>(std::min<SIZE_T>(size, 0xFFFFFFFFu));
}

// Clears the outputs that both control-unit slots clear before any test.
void ClearOutputs(PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                  PULONG OperationStatus) {
    *OperationStatus = 0;
    if (ReceiveBufferSize >= 1) {  // an empty buffer has no first byte
        ReceiveBuffer[0] = 0;
    }
    *ReceiveDataSize = 0;
}

HRESULT Forward(PWINBIO_PIPELINE Pipeline, const PassThrough& request, PUCHAR SendBuffer,
                SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                PSIZE_T ReceiveDataSize, PULONG OperationStatus, const char* function) {
    QLOG(LOG_LEVEL_TRACE, function, "%s", request.name);
    if (IssueOverlappedWait(Pipeline->SensorHandle, request.code, SendBuffer,
                            DriverSize(SendBufferSize), ReceiveBuffer,
                            DriverSize(ReceiveBufferSize), ReceiveDataSize,
                            &Pipeline->EngineContext->m_Overlapped, OperationStatus)) {
        return S_OK;
    }
    return ReportDriverFailure(function, __LINE__, request.requestWord);
}

}  // namespace

HRESULT EngineAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                 SIZE_T SendBufferSize, PUCHAR ReceiveBuffer,
                                 SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                                 PULONG OperationStatus) {
    static constexpr const char* kFn = "EngineAdapterControlUnit";
    ENGINE_LOG_ENTRY(kFn);
    HRESULT hr = E_POINTER;
    if (Pipeline != nullptr && SendBuffer != nullptr && ReceiveBuffer != nullptr &&
        ReceiveDataSize != nullptr && OperationStatus != nullptr) {
        ClearOutputs(ReceiveBuffer, ReceiveBufferSize, ReceiveDataSize, OperationStatus);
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
    HRESULT hr = E_POINTER;
    if (Pipeline != nullptr && SendBuffer != nullptr && ReceiveBuffer != nullptr &&
        ReceiveDataSize != nullptr && OperationStatus != nullptr) {
        ClearOutputs(ReceiveBuffer, ReceiveBufferSize, ReceiveDataSize, OperationStatus);
        QLOG(LOG_LEVEL_TRACE, kFn, "ControlCode: %#x SendBufferSize: %#x ReceiveBufferSize: %#x",
             ControlCode, static_cast<unsigned>(SendBufferSize),
             static_cast<unsigned>(ReceiveBufferSize));
        const PassThrough* request = FindPassThrough(ControlCode);
        if (Pipeline->EngineContext == nullptr) {
            hr = WINBIO_E_INVALID_DEVICE_STATE;
        } else if (request == nullptr) {
            hr = E_INVALIDARG;
        } else {
            hr = Forward(Pipeline, *request, SendBuffer, SendBufferSize, ReceiveBuffer,
                         ReceiveBufferSize, ReceiveDataSize, OperationStatus, kFn);
        }
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT EngineAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType) {
    static constexpr const char* kFn = "EngineAdapterNotifyPowerChange";
    ENGINE_LOG_ENTRY(kFn);
    HRESULT hr = E_POINTER;
    if (Pipeline != nullptr) {
        QLOG(LOG_LEVEL_TRACE, kFn, "PowerEventType: %#x", PowerEventType);
        switch (PowerEventType) {
            case PBT_APMSUSPEND:
            case PBT_APMPOWERSTATUSCHANGE:
            case PBT_APMRESUMEAUTOMATIC:
                hr = S_OK;
                break;
            default:
                hr = E_INVALIDARG;
                break;
        }
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
