// PushDataToEngine: hands the sample to the engine of the same pipeline; the
// engine only reads it during the call.
#include "capture_sample.h"
#include "foundation/log.h"
#include "foundation/messages.h"
#include "sensor_context.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

// Passes the captured sample straight from the capture buffer to the engine's AcceptSampleData,
// without a copy. The slot logs its arguments inside the exception guard; the inner function then
// checks the arguments, the capture state, the sample size and the engine table, in that order,
// before it makes the call. The engine's HRESULT goes back unchanged, and the engine receives the
// reject detail pointer to fill in itself.
constexpr const char* kPushDataToEngine = "SensorAdapterPushDataToEngine";

HRESULT PushDataToEngine(PWINBIO_PIPELINE pipeline, WINBIO_BIR_PURPOSE purpose,
                         PWINBIO_REJECT_DETAIL rejectDetail) {
    if (pipeline == nullptr || rejectDetail == nullptr) {
        return E_POINTER;
    }
    // This test comes before *rejectDetail is cleared, so E_INVALIDARG leaves the caller's value
    // as it was.
    if (purpose == WINBIO_NO_PURPOSE_AVAILABLE) {
        return E_INVALIDARG;
    }
    *rejectDetail = 0;
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // A buffer alone does not show that a capture finished, so the flag has to be set as well.
    if (!context->m_bCaptureDone || context->m_CaptureData == nullptr) {
        return WINBIO_E_NO_CAPTURE_DATA;
    }
    // A bad capture is reported twice, by the HRESULT and by the reject detail. Because this
    // precedes the size check, the no-data status yields WINBIO_E_BAD_CAPTURE and not
    // WINBIO_E_NO_CAPTURE_DATA.
    if (context->m_CaptureDataStatus == kCaptureStatusBad ||
        context->m_CaptureDataStatus == kCaptureStatusNoData) {
        *rejectDetail = WINBIO_FP_POOR_QUALITY;
        return WINBIO_E_BAD_CAPTURE;
    }
    // The raw size is traced before it is checked, so a size that is then refused can still be
    // found in the log.
    QLOG(LOG_LEVEL_TRACE, kPushDataToEngine, "m_CaptureData->CaptureData.Size:%d",
         static_cast<int>(RawSampleSize(*context)));
    // A size beyond the buffer is never handed on.
    const std::optional<uint32_t> size = UsableSampleSize(*context);
    if (!size) {
        return WINBIO_E_NO_CAPTURE_DATA;
    }
    const WINBIO_ENGINE_INTERFACE* engine = pipeline->EngineInterface;
    if (engine == nullptr) {
        return E_POINTER;
    }
    // The engine table may leave this entry empty, and a call through the null pointer would crash
    // the host process.
    if (engine->AcceptSampleData == nullptr) {
        return E_NOTIMPL;
    }
    return engine->AcceptSampleData(pipeline, reinterpret_cast<PWINBIO_BIR>(SampleStart(*context)),
                                    *size, purpose, rejectDetail);
}

}  // namespace

HRESULT WINAPI SensorAdapterPushDataToEngine(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                             WINBIO_BIR_DATA_FLAGS Flags,
                                             PWINBIO_REJECT_DETAIL RejectDetail) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kPushDataToEngine, "->");
        // Flags are only logged; the engine never sees them.
        QLOG(LOG_LEVEL_TRACE, kPushDataToEngine, "Purpose: %#x Flags: %#x",
             static_cast<unsigned>(Purpose), static_cast<unsigned>(Flags));
        const HRESULT hr = PushDataToEngine(Pipeline, Purpose, RejectDetail);
        QLOG(LOG_LEVEL_TRACE, kPushDataToEngine, "hr %#x", HrText(hr));
        return hr;
    });
}
