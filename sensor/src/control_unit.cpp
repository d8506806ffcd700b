// The control units: the unprivileged one only accepts the sensor's three
// vendor codes; the privileged one forwards them to the driver and waits.
#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "sensor_context.h"
#include "sensor_slots.h"
#include "slot_guard.h"

namespace {

constexpr const char* kControlUnit = "SensorAdapterControlUnit";
constexpr const char* kControlUnitPrivileged = "SensorAdapterControlUnitPrivileged";

constexpr SIZE_T kEnrollPipeSendSize = 1;
constexpr SIZE_T kVersionReceiveSize = 32;

bool IsSensorControlCode(ULONG code) {
    return code == IOCTL_VENDOR_INFORMNSENSORIMAGESIZE ||
           code == IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE || code == IOCTL_VENDOR_GETVERSION;
}

struct ControlArgs {
    ULONG code;
    PUCHAR send;
    SIZE_T sendSize;
    PUCHAR receive;
    SIZE_T receiveSize;
    PSIZE_T receivedSize;
    PULONG operationStatus;
};

// Null checks and the outputs cleared before anything else; a receive buffer of
// size 0 has no first byte to clear.
HRESULT CheckAndClear(PWINBIO_PIPELINE pipeline, const ControlArgs& args) {
    if (pipeline == nullptr || args.send == nullptr || args.receive == nullptr ||
        args.receivedSize == nullptr || args.operationStatus == nullptr) {
        return E_POINTER;
    }
    *args.operationStatus = 0;
    if (args.receiveSize >= 1) {
        args.receive[0] = 0;
    }
    *args.receivedSize = 0;
    return S_OK;
}

// Sizes are printed as their low 32 bits.
unsigned SizeText(SIZE_T size) {
    return static_cast<unsigned>(size);
}

HRESULT ControlUnit(PWINBIO_PIPELINE pipeline, const ControlArgs& args) {
    const HRESULT hr = CheckAndClear(pipeline, args);
    if (FAILED(hr)) {
        return hr;
    }
    QLOG(LOG_LEVEL_TRACE, kControlUnit, "ControlCode:%#x SendBufferSize:%#x ReceiveBufferSize:%#x",
         args.code, SizeText(args.sendSize), SizeText(args.receiveSize));
    return IsSensorControlCode(args.code) ? S_OK : E_INVALIDARG;
}

struct ForwardedRequest {
    DWORD inputSize;
    const char* requestWord;  // names the request in the failure line
};

// Checks the code and its sizes; logs the request's name. E_INVALIDARG when the
// request may not be forwarded.
HRESULT PlanForward(const ControlArgs& args, ForwardedRequest& request) {
    // Sizes go to the driver as 32-bit values.
    request.inputSize = static_cast<DWORD>(args.sendSize);
    switch (args.code) {
        case IOCTL_VENDOR_INFORMNSENSORIMAGESIZE:
            QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged, "IOCTL_VENDOR_INFORMNSENSORIMAGESIZE");
            request.requestWord = "InfromSensorImageSize";
            return S_OK;
        case IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE:
            QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged, "IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE");
            if (args.sendSize != kEnrollPipeSendSize) {
                return E_INVALIDARG;
            }
            request.inputSize = kEnrollPipeSendSize;
            request.requestWord = "NotifyConnectEnrollPipe";
            return S_OK;
        case IOCTL_VENDOR_GETVERSION:
            QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged, "IOCTL_VENDOR_GETVERSION");
            if (args.receiveSize != kVersionReceiveSize) {
                return E_INVALIDARG;
            }
            request.requestWord = "GetVersion";
            return S_OK;
        default:
            return E_INVALIDARG;
    }
}

HRESULT ControlUnitPrivileged(PWINBIO_PIPELINE pipeline, const ControlArgs& args) {
    HRESULT hr = CheckAndClear(pipeline, args);
    if (FAILED(hr)) {
        return hr;
    }
    QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged,
         "ControlCode: %#x SendBufferSize: %#x ReceiveBufferSize: %#x", args.code,
         SizeText(args.sendSize), SizeText(args.receiveSize));
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    ForwardedRequest request{};
    hr = PlanForward(args, request);
    if (FAILED(hr)) {
        return hr;
    }
    PrepareOverlapped(context->m_Overlapped);
    // OperationStatus receives the last error whatever the outcome.
    if (IssueOverlappedWait(pipeline->SensorHandle, args.code, args.send, request.inputSize,
                            args.receive, static_cast<DWORD>(args.receiveSize), args.receivedSize,
                            &context->m_Overlapped, args.operationStatus)) {
        return S_OK;
    }
    return ReportDriverFailure(kControlUnitPrivileged, __LINE__, request.requestWord);
}

}  // namespace

HRESULT WINAPI SensorAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode,
                                        PUCHAR SendBuffer, SIZE_T SendBufferSize,
                                        PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                        PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kControlUnit, "->");
        const HRESULT hr =
            ControlUnit(Pipeline, {ControlCode, SendBuffer, SendBufferSize, ReceiveBuffer,
                                   ReceiveBufferSize, ReceiveDataSize, OperationStatus});
        QLOG(LOG_LEVEL_TRACE, kControlUnit, "hr: %#x", HrText(hr));
        return hr;
    });
}

HRESULT WINAPI SensorAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode,
                                                  PUCHAR SendBuffer, SIZE_T SendBufferSize,
                                                  PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                                  PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged, "->");
        const HRESULT hr =
            ControlUnitPrivileged(Pipeline, {ControlCode, SendBuffer, SendBufferSize, ReceiveBuffer,
                                             ReceiveBufferSize, ReceiveDataSize, OperationStatus});
        QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged, "hr: %#x", HrText(hr));
        return hr;
    });
}
