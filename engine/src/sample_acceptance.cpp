// AcceptSampleData: checks the sample's header and standard data block, then
// has the chip process its last capture for the sample's purpose.

#include "chip_status.h"
#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "sample_fields.h"

namespace {

// At file scope because the helpers below log under the slot's name too.
constexpr const char* kFn = "EngineAdapterAcceptSampleData";
constexpr uint8_t kSupportedPixelDepth = 8;
constexpr uint8_t kUncompressed = 0;

// Compares the whole value, so a combination of purpose flags falls to the default and is refused:
// VERIFY (1) with IDENTIFY (2) gives 3, which matches no case. A value of 0 is refused the same
// way.
bool IsSinglePurpose(WINBIO_BIR_PURPOSE purpose) {
    switch (purpose) {
        case WINBIO_PURPOSE_VERIFY:
        case WINBIO_PURPOSE_IDENTIFY:
        case WINBIO_PURPOSE_ENROLL:
        case WINBIO_PURPOSE_ENROLL_FOR_VERIFICATION:
        case WINBIO_PURPOSE_ENROLL_FOR_IDENTIFICATION:
        case WINBIO_PURPOSE_AUDIT:
            return true;
        default:
            return false;
    }
}

// A wrong format or data type counts as a bad argument, while a wrong pixel depth or compression
// gets WINBIO_E_UNSUPPORTED_DATA_FORMAT. The first mismatch decides the code.
HRESULT CheckSample(const SampleFields& sample) {
    if (sample.Format.Owner != WINBIO_ANSI_381_FORMAT_OWNER ||
        sample.Format.Type != WINBIO_ANSI_381_FORMAT_TYPE) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Unsupported Biometric Data format: %d %d", sample.Format.Owner,
             sample.Format.Type);
        return E_INVALIDARG;
    }
    // An exact comparison: a sample with any further flag set beside RAW is refused.
    if (sample.DataFlags != WINBIO_DATA_FLAG_RAW) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Unsupported Biometric Data Type: %#x", sample.DataFlags);
        return E_INVALIDARG;
    }
    if (sample.PixelDepth != kSupportedPixelDepth) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Unsupported pixel depth: %d", sample.PixelDepth);
        return WINBIO_E_UNSUPPORTED_DATA_FORMAT;
    }
    if (sample.ImageCompressionAlg != kUncompressed) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Unsupported image compression algorithm: %d",
             sample.ImageCompressionAlg);
        return WINBIO_E_UNSUPPORTED_DATA_FORMAT;
    }
    return S_OK;
}

// Runs the checks on the host first and sends the request only when all have passed. The image is
// not sent, because the chip works on the capture it already holds; the request carries only the
// purpose.
HRESULT AcceptSample(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR SampleBuffer, SIZE_T SampleSize,
                     WINBIO_BIR_PURPOSE Purpose, PWINBIO_REJECT_DETAIL RejectDetail) {
    if (Pipeline == nullptr || SampleBuffer == nullptr || RejectDetail == nullptr) {
        return E_POINTER;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "SampleSize=%d, Purpose=%d", static_cast<int>(SampleSize), Purpose);
    if (SampleSize == 0 || !IsSinglePurpose(Purpose)) {
        return E_INVALIDARG;
    }
    *RejectDetail = 0;

    // Yields no fields when a block reaches outside SampleSize, so CheckSample never sees values
    // read from beyond the sample.
    const auto fields =
        ReadSampleFields(reinterpret_cast<const uint8_t*>(SampleBuffer), SampleSize);
    if (!fields) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Sample blocks lie outside SampleSize=%d",
             static_cast<int>(SampleSize));
        return E_INVALIDARG;
    }
    if (const HRESULT hr = CheckSample(*fields); FAILED(hr)) {
        return hr;
    }
    // Comes after the sample checks, so a bad sample gives E_INVALIDARG even when no context is
    // attached.
    if (Pipeline->EngineContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }

    uint8_t status = 0;
    // The input is the purpose value and the answer a single status byte. A request that fails is
    // mapped as a driver failure and leaves the reject detail at 0.
    if (!IssueSync(Pipeline->SensorHandle, IOCTL_VENDOR_ACCEPTSAMPLE, &Purpose, sizeof(Purpose),
                   &status, sizeof(status))) {
        return ReportDriverFailure(kFn, __LINE__, "AcceptSample");
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "AcceptStatus: %#x", status);
    // 0, 11 and 13 to 255 all accept the sample.
    return ChipRejectedCapture(status, RejectDetail) ? WINBIO_E_BAD_CAPTURE : S_OK;
}

}  // namespace

// Logs entry and exit around AcceptSample, so its early returns are logged as well.
HRESULT EngineAdapterAcceptSampleData(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR SampleBuffer,
                                      SIZE_T SampleSize, WINBIO_BIR_PURPOSE Purpose,
                                      PWINBIO_REJECT_DETAIL RejectDetail) {
    ENGINE_LOG_ENTRY(kFn);
    const HRESULT hr = AcceptSample(Pipeline, SampleBuffer, SampleSize, Purpose, RejectDetail);
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
