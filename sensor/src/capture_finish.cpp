// FinishCapture: waits for the capture request, judges its status byte and,
// once per activation, asks the chip whether an enrollment still has room.
#include <algorithm>

#include "foundation/driver_request.h"
#include "foundation/log.h"
#include "foundation/messages.h"
#include "foundation/request_wait.h"
#include "foundation/template_room.h"
#include "sensor_context.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

constexpr const char* kFinishCapture = "SensorAdapterFinishCapture";

HRESULT AskForTemplateRoom(PWINBIO_PIPELINE pipeline, WINIBIO_SENSOR_CONTEXT& context) {
    const HRESULT hr =
        CheckTemplateRoom(pipeline->SensorHandle, kFinishCapture, "IsFullTemplateRecord");
    // After a failed request the question stays pending for the next enrollment capture.
    if (hr == S_OK || hr == WINBIO_E_DATABASE_FULL) {
        context.m_bCheckTemplateFull = FALSE;
    }
    return hr;
}

HRESULT FinishCapture(PWINBIO_PIPELINE pipeline, PWINBIO_REJECT_DETAIL rejectDetail) {
    if (pipeline == nullptr || rejectDetail == nullptr) {
        return E_POINTER;
    }
    *rejectDetail = 0;
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // No buffer means no capture was started since Attach or Deactivate: there is
    // nothing to wait for and nothing to read.
    if (context->m_CaptureData == nullptr) {
        return WINBIO_E_NO_CAPTURE_DATA;
    }
    SetLastError(ERROR_SUCCESS);
    DWORD transferred = 0;
    // The service holds the capture's event: its being set is no proof that the capture is done.
    if (!WaitForRequest(pipeline->SensorHandle, context->m_Overlapped, &transferred)) {
        const DWORD error = GetLastError();
        QLOG(LOG_LEVEL_ERROR, kFinishCapture, "FinishCapture. GetLastError:%d",
             static_cast<int>(error));
        return MapCaptureFailure(error);
    }
    context->m_bCaptureDone = TRUE;
    // Only the bytes the driver returned hold its answer; the count itself is
    // the driver's and never reaches past the buffer.
    context->m_CaptureDataReturned = std::min<DWORD>(transferred, context->m_CaptureDataSize);
    // A status byte outside the answer is never read: such a capture has no data.
    const UCHAR status = ReadCaptureStatus(context->m_CaptureData, context->m_CaptureDataReturned)
                             .value_or(kCaptureStatusNoData);
    context->m_CaptureDataStatus = status;
    QLOG(LOG_LEVEL_TRACE, kFinishCapture, "CaptureData: %#x m_CaptureDataStatus: %#x",
         static_cast<unsigned>(status), static_cast<unsigned>(status));
    if (status == kCaptureStatusBad) {
        *rejectDetail = WINBIO_FP_POOR_QUALITY;
        return WINBIO_E_BAD_CAPTURE;
    }
    if (status == kCaptureStatusNoData) {
        *rejectDetail = WINBIO_FP_POOR_QUALITY;
        return WINBIO_E_NO_CAPTURE_DATA;
    }
    if (context->m_Purpose == WINBIO_PURPOSE_ENROLL && context->m_bCheckTemplateFull) {
        return AskForTemplateRoom(pipeline, *context);
    }
    return S_OK;
}

}  // namespace

HRESULT WINAPI SensorAdapterFinishCapture(PWINBIO_PIPELINE Pipeline,
                                          PWINBIO_REJECT_DETAIL RejectDetail) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kFinishCapture, "->");
        const HRESULT hr = FinishCapture(Pipeline, RejectDetail);
        QLOG(LOG_LEVEL_TRACE, kFinishCapture, "hr:%#x", HrText(hr));
        return hr;
    });
}
