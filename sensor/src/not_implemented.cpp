// Slots this sensor does not offer: they log their entry and return E_NOTIMPL,
// looking at no argument.
#include "foundation/log.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

// Each slot below forwards its own name to one shared helper, which writes a trace line and
// answers E_NOTIMPL from inside GuardSlot. The parameters stay unnamed because no body uses them,
// so outputs such as the PSIZE_T and LPOVERLAPPED* ones keep whatever the caller put there, and a
// null pipeline gets the same answer as a valid one. No adapter state is read or changed, so these
// slots put no demand on the order of calls.
HRESULT NotImplemented(const char* operation) {
    // An exception from the trace line becomes E_OUTOFMEMORY or E_UNEXPECTED here, so callers get
    // E_NOTIMPL only when the logging itself goes through.
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, operation, "->");
        return E_NOTIMPL;
    });
}

}  // namespace

HRESULT WINAPI SensorAdapterGetIndicatorStatus(PWINBIO_PIPELINE, PWINBIO_INDICATOR_STATUS) {
    return NotImplemented("SensorAdapterGetIndicatorStatus");
}

HRESULT WINAPI SensorAdapterQueryCalibrationFormats(PWINBIO_PIPELINE, PWINBIO_UUID, SIZE_T,
                                                    PSIZE_T) {
    return NotImplemented("SensorAdapterQueryCalibrationFormats");
}

HRESULT WINAPI SensorAdapterSetCalibrationFormat(PWINBIO_PIPELINE, PWINBIO_UUID) {
    return NotImplemented("SensorAdapterSetCalibrationFormat");
}

HRESULT WINAPI SensorAdapterAcceptCalibrationData(PWINBIO_PIPELINE, PUCHAR, SIZE_T) {
    return NotImplemented("SensorAdapterAcceptCalibrationData");
}

HRESULT WINAPI SensorAdapterAsyncImportRawBuffer(PWINBIO_PIPELINE, PUCHAR, SIZE_T, PUCHAR*,
                                                 PSIZE_T) {
    return NotImplemented("SensorAdapterAsyncImportRawBuffer");
}

HRESULT WINAPI SensorAdapterAsyncImportSecureBuffer(PWINBIO_PIPELINE, GUID, PUCHAR, SIZE_T, PUCHAR*,
                                                    PSIZE_T) {
    return NotImplemented("SensorAdapterAsyncImportSecureBuffer");
}

HRESULT WINAPI SensorAdapterQueryPrivateSensorType(PWINBIO_PIPELINE, PUCHAR, SIZE_T, PSIZE_T) {
    return NotImplemented("SensorAdapterQueryPrivateSensorType");
}

// No capture begins and the LPOVERLAPPED* output is not set, so the caller has nothing to wait on
// after this call.
HRESULT WINAPI SensorAdapterStartCaptureEx(PWINBIO_PIPELINE, WINBIO_BIR_PURPOSE, const VOID*,
                                           SIZE_T, UCHAR, LPOVERLAPPED*) {
    return NotImplemented("SensorAdapterStartCaptureEx");
}

HRESULT WINAPI SensorAdapterStartNotifyWake(PWINBIO_PIPELINE, LPOVERLAPPED*) {
    return NotImplemented("SensorAdapterStartNotifyWake");
}

HRESULT WINAPI SensorAdapterFinishNotifyWake(PWINBIO_PIPELINE, WINBIO_REASON*) {
    return NotImplemented("SensorAdapterFinishNotifyWake");
}
