// Cancel: may come from another thread while a capture is outstanding; it only
// touches the sensor handle.
#include "foundation/driver_request.h"
#include "foundation/log.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

constexpr const char* kCancel = "SensorAdapterCancel";

HRESULT Cancel(PWINBIO_PIPELINE pipeline) {
    if (pipeline == nullptr) {
        return E_POINTER;
    }
    if (pipeline->SensorHandle == INVALID_HANDLE_VALUE || pipeline->SensorContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // Every request of the process on the handle; the service's FinishCapture
    // collects the cancelled capture.
    if (CancelIoEx(pipeline->SensorHandle, nullptr)) {
        return S_OK;
    }
    return MapCancelFailure(GetLastError());
}

}  // namespace

HRESULT WINAPI SensorAdapterCancel(PWINBIO_PIPELINE Pipeline) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kCancel, "->");
        const HRESULT hr = Cancel(Pipeline);
        QLOG(LOG_LEVEL_TRACE, kCancel, "hr:%#x", HrText(hr));
        return hr;
    });
}
