// StartCapture: sends the overlapped capture request and lends the service the
// OVERLAPPED to wait on.
#include <cstdlib>
#include <cstring>

#include "format_choice.h"
#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "foundation/messages.h"
#include "sensor_context.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

constexpr const char* kStartCapture = "SensorAdapterStartCapture";

// A kept buffer is cleared; after Attach or Deactivate a new one is allocated.
bool PrepareCaptureBuffer(WINIBIO_SENSOR_CONTEXT& context) {
    if (context.m_CaptureData != nullptr) {
        std::memset(context.m_CaptureData, 0, context.m_CaptureDataSize);
        return true;
    }
    QLOG(LOG_LEVEL_ERROR, kStartCapture, "m_CaptureData is NULL need to alloc");
    context.m_CaptureData = static_cast<PUCHAR>(std::calloc(1, context.m_CaptureDataSize));
    if (context.m_CaptureData == nullptr) {
        QLOG(LOG_LEVEL_ERROR, kStartCapture, "Alloc Capture Data Fail.");
        return false;
    }
    return true;
}

HRESULT StartCapture(PWINBIO_PIPELINE pipeline, WINBIO_BIR_PURPOSE purpose,
                     LPOVERLAPPED* overlapped) {
    if (pipeline == nullptr || purpose == WINBIO_NO_PURPOSE_AVAILABLE || overlapped == nullptr) {
        return E_POINTER;
    }
    *overlapped = nullptr;
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // The driver owns the buffer, the OVERLAPPED and the purpose of the capture
    // still outstanding: none of them may change before FinishCapture.
    if (IsRequestOutstanding(context->m_Overlapped)) {
        return WINBIO_E_DEVICE_BUSY;
    }
    context->m_Purpose = purpose;
    const HRESULT hr = ChooseCaptureFormat(pipeline, kStartCapture);
    if (FAILED(hr)) {
        return hr;
    }
    const WINBIO_CAPTURE_PARAMETERS parameters =
        MakeCaptureParameters(purpose, context->m_Format, context->m_VendorFormat);
    if (!PrepareCaptureBuffer(*context)) {
        return E_OUTOFMEMORY;
    }
    context->m_CaptureDataReturned = 0;
    PrepareOverlapped(context->m_Overlapped);
    if (!IssueOverlappedPending(pipeline->SensorHandle, IOCTL_BIOMETRIC_CAPTURE_DATA, &parameters,
                                kCaptureParametersSize, context->m_CaptureData,
                                context->m_CaptureDataSize, &context->m_Overlapped)) {
        return ReportDriverFailure(kStartCapture, __LINE__, "CaptureData");
    }
    // The driver now owns the buffer and the OVERLAPPED until FinishCapture.
    *overlapped = &context->m_Overlapped;
    return S_OK;
}

}  // namespace

HRESULT WINAPI SensorAdapterStartCapture(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                         LPOVERLAPPED* Overlapped) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kStartCapture, "->");
        QLOG(LOG_LEVEL_TRACE, kStartCapture, "Purpose %#x", static_cast<unsigned>(Purpose));
        const HRESULT hr = StartCapture(Pipeline, Purpose, Overlapped);
        QLOG(LOG_LEVEL_TRACE, kStartCapture, "hr: %#x", HrText(hr));
        return hr;
    });
}
