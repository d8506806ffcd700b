// The control units: the unprivileged one only accepts the sensor's three
// vendor codes; the privileged one forwards them to the driver and waits.
#include "foundation/control_unit.h"
#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "sensor_context.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

constexpr const char* kControlUnit = "SensorAdapterControlUnit";
constexpr const char* kControlUnitPrivileged = "SensorAdapterControlUnitPrivileged";

// PlanForward compares both sizes for equality, so a larger buffer is refused just like a smaller
// one.
constexpr SIZE_T kEnrollPipeSendSize = 1;
constexpr SIZE_T kVersionReceiveSize = 32;

// Serves the unprivileged unit only. PlanForward has its own switch, so a new vendor code has to
// be added in both places.
bool IsSensorControlCode(ULONG code) {
    return code == IOCTL_VENDOR_INFORMNSENSORIMAGESIZE ||
           code == IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE || code == IOCTL_VENDOR_GETVERSION;
}

// Sizes are printed as their low 32 bits.
unsigned SizeText(SIZE_T size) {
    // The %#x conversions take an unsigned int, while SIZE_T is 64 bits wide in a 64-bit build: a
    // size of 0x100000020 prints as 0x20. The size checks use the full value.
    return static_cast<unsigned>(size);
}

// After the shared argument check this only compares the code and issues no driver request of its
// own: S_OK means that the code is known, not that the sensor acted on it. PlanForward's exact
// sizes are not compared here.
HRESULT ControlUnit(PWINBIO_PIPELINE pipeline, const ControlUnitArgs& args) {
    const HRESULT hr = CheckAndClearControlUnit(pipeline, args, true);
    if (FAILED(hr)) {
        return hr;
    }
    QLOG(LOG_LEVEL_TRACE, kControlUnit, "ControlCode:%#x SendBufferSize:%#x ReceiveBufferSize:%#x",
         args.code, SizeText(args.sendSize), SizeText(args.receiveSize));
    return IsSensorControlCode(args.code) ? S_OK : E_INVALIDARG;
}

// Checks the code and its sizes; logs the request's name and gives the word
// for its failure line. E_INVALIDARG when the request may not be forwarded.
HRESULT PlanForward(const ControlUnitArgs& args, const char*& requestWord) {
    // requestWord is written only on the paths that return S_OK, so the caller must not use it
    // after a failure.
    switch (args.code) {
        case IOCTL_VENDOR_INFORMNSENSORIMAGESIZE:
            // No exact size is demanded for this code, unlike for the other two.
            QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged, "IOCTL_VENDOR_INFORMNSENSORIMAGESIZE");
            requestWord = "InfromSensorImageSize";
            return S_OK;
        case IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE:
            QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged, "IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE");
            if (args.sendSize != kEnrollPipeSendSize) {
                return E_INVALIDARG;
            }
            requestWord = "NotifyConnectEnrollPipe";
            return S_OK;
        case IOCTL_VENDOR_GETVERSION:
            QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged, "IOCTL_VENDOR_GETVERSION");
            // A receive size of 64 is refused as well as one of 16; the caller must pass exactly
            // 32.
            if (args.receiveSize != kVersionReceiveSize) {
                return E_INVALIDARG;
            }
            requestWord = "GetVersion";
            return S_OK;
        default:
            return E_INVALIDARG;
    }
}

HRESULT ControlUnitPrivileged(PWINBIO_PIPELINE pipeline, const ControlUnitArgs& args) {
    HRESULT hr = CheckAndClearControlUnit(pipeline, args, true);
    if (FAILED(hr)) {
        return hr;
    }
    QLOG(LOG_LEVEL_TRACE, kControlUnitPrivileged,
         "ControlCode: %#x SendBufferSize: %#x ReceiveBufferSize: %#x", args.code,
         SizeText(args.sendSize), SizeText(args.receiveSize));
    // The context is required here, unlike in ControlUnit itself, because the forwarded request
    // uses its OVERLAPPED.
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    const char* requestWord = nullptr;
    // Planning comes before forwarding, so an unknown code or a wrong size ends here and never
    // reaches the driver.
    hr = PlanForward(args, requestWord);
    if (FAILED(hr)) {
        return hr;
    }
    return ForwardControlUnitRequest(pipeline->SensorHandle, context->m_Overlapped, args,
                                     kControlUnitPrivileged, __LINE__, requestWord);
}

}  // namespace

HRESULT WINAPI SensorAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode,
                                        PUCHAR SendBuffer, SIZE_T SendBufferSize,
                                        PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                        PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kControlUnit, "->");
        // The braces fill ControlUnitArgs by position, so their order must follow that structure's
        // fields. The privileged entry point below relies on the same order.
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
