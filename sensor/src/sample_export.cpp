// ExportSensorData: lends the service an adapter-owned copy of the sample.
#include <cstdlib>
#include <cstring>

#include "capture_sample.h"
#include "foundation/log.h"
#include "sensor_context.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

// Copies the captured sample into a second buffer held by the sensor context and returns that
// buffer's address and the sample's length. The slot adds the exception guard and the tracing,
// while the inner function does the checks and the copy. The context keeps ownership: the caller
// must not free the pointer, and the next successful export overwrites the bytes behind it.
constexpr const char* kExportSensorData = "SensorAdapterExportSensorData";

HRESULT ExportSensorData(PWINBIO_PIPELINE pipeline, PWINBIO_BIR* sampleBuffer, PSIZE_T sampleSize) {
    // Both outputs are written right after this test, so from here on each failure leaves the
    // caller with a null buffer and size 0.
    if (pipeline == nullptr || sampleBuffer == nullptr || sampleSize == nullptr) {
        return E_POINTER;
    }
    *sampleSize = 0;
    *sampleBuffer = nullptr;
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    if (context->m_CaptureData == nullptr) {
        return WINBIO_E_NO_CAPTURE_DATA;
    }
    // A size beyond the buffer is never copied.
    const std::optional<uint32_t> size = UsableSampleSize(*context);
    if (!size) {
        return WINBIO_E_NO_CAPTURE_DATA;
    }
    if (context->m_pSampleBuffer == nullptr) {
        // Room for the largest sample, so later exports reuse the same copy.
        context->m_pSampleBuffer = static_cast<PUCHAR>(std::malloc(kSampleCopySize));
        // The member stays null when malloc fails, so a later export tries the allocation again.
        if (context->m_pSampleBuffer == nullptr) {
            return E_OUTOFMEMORY;
        }
    }
    // Only *size bytes are replaced. If a 600-byte sample follows a 900-byte one, bytes 600 to 899
    // still belong to the earlier sample, so readers must go by *sampleSize.
    std::memcpy(context->m_pSampleBuffer, SampleStart(*context), *size);
    *sampleBuffer = reinterpret_cast<PWINBIO_BIR>(context->m_pSampleBuffer);
    *sampleSize = *size;
    QLOG(LOG_LEVEL_TRACE, kExportSensorData, "*SampleSize:%d", static_cast<int>(*size));
    return S_OK;
}

}  // namespace

HRESULT WINAPI SensorAdapterExportSensorData(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR* SampleBuffer,
                                             PSIZE_T SampleSize) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kExportSensorData, "->");
        const HRESULT hr = ExportSensorData(Pipeline, SampleBuffer, SampleSize);
        QLOG(LOG_LEVEL_TRACE, kExportSensorData, "hr:%#x", HrText(hr));
        return hr;
    });
}
