// Slots that only answer a query: preferred format, index vector size, sample
// hint and extended engine information.

#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"

namespace {

// The chip's own data format; the sensor adapter puts it in its capture parameters.
constexpr GUID kVendorFormat = {
    0x3f8e21c4, 0x5a96, 0x4b7d, {0x8e, 0x02, 0xc1, 0x7b, 0x44, 0xd9, 0x06, 0xa3}};

// Enrollment requirements reported with the sample hint as GeneralSamples.
constexpr ULONG kCenterSamples = 4;
// Applied to each of the four edges separately, so the edges together ask for 4 * 1 = 4 samples.
constexpr ULONG kEdgeSamples = 1;

// Makes all its checks before the first write, so a failed call leaves `EngineInfo` as it was.
// Pointers are checked first, then the size, then the context, and the first failure decides the
// code returned.
HRESULT FillExtendedInfo(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENGINE_INFO EngineInfo,
                         SIZE_T EngineInfoSize) {
    if (Pipeline == nullptr || EngineInfo == nullptr) {
        return E_POINTER;
    }
    // A larger buffer is accepted; the bytes beyond the structure are not written.
    if (EngineInfoSize < sizeof(WINBIO_EXTENDED_ENGINE_INFO)) {
        return E_INVALIDARG;
    }
    const WINIBIO_ENGINE_CONTEXT* context = Pipeline->EngineContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // No capability bit is set, here or in the fingerprint part below.
    EngineInfo->GenericEngineCapabilities = 0;
    EngineInfo->Factor = WINBIO_TYPE_FINGERPRINT;
    auto& fingerprint = EngineInfo->Specific.Fingerprint;
    fingerprint.Capabilities = 0;
    // The one value here that depends on the chip, which is why this query needs an attached
    // context. With the default enroll count of 13 it is 12.
    fingerprint.EnrollmentRequirements.GeneralSamples = context->m_SampleHint;
    fingerprint.EnrollmentRequirements.Center = kCenterSamples;
    fingerprint.EnrollmentRequirements.TopEdge = kEdgeSamples;
    fingerprint.EnrollmentRequirements.BottomEdge = kEdgeSamples;
    fingerprint.EnrollmentRequirements.LeftEdge = kEdgeSamples;
    fingerprint.EnrollmentRequirements.RightEdge = kEdgeSamples;
    return S_OK;
}

}  // namespace

// The answer is constant, so the slot works without an attached context. Both outputs are written
// or neither is.
HRESULT EngineAdapterQueryPreferredFormat(PWINBIO_PIPELINE Pipeline,
                                          PWINBIO_REGISTERED_FORMAT StandardFormat,
                                          PWINBIO_UUID VendorFormat) {
    static constexpr const char* kFn = "EngineAdapterQueryPreferredFormat";
    ENGINE_LOG_ENTRY(kFn);
    HRESULT hr = E_POINTER;
    if (Pipeline != nullptr && StandardFormat != nullptr && VendorFormat != nullptr) {
        // The same owner and type that CheckSample demands of each sample; changing the pair in
        // one place alone would make the engine refuse the format it asks for.
        StandardFormat->Owner = WINBIO_ANSI_381_FORMAT_OWNER;
        StandardFormat->Type = WINBIO_ANSI_381_FORMAT_TYPE;
        *VendorFormat = kVendorFormat;
        hr = S_OK;
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

// Needs no context either, since the count does not depend on the chip.
HRESULT EngineAdapterQueryIndexVectorSize(PWINBIO_PIPELINE Pipeline, PSIZE_T IndexElementCount) {
    static constexpr const char* kFn = "EngineAdapterQueryIndexVectorSize";
    ENGINE_LOG_ENTRY(kFn);
    HRESULT hr = E_POINTER;
    if (Pipeline != nullptr && IndexElementCount != nullptr) {
        *IndexElementCount = 0;  // the chip keeps the templates; no index vectors
        hr = S_OK;
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

// Returns the value that AttachContext derived from the enroll count, without asking the chip
// again. On failure `*SampleHint` is not written.
HRESULT EngineAdapterQuerySampleHint(PWINBIO_PIPELINE Pipeline, PSIZE_T SampleHint) {
    static constexpr const char* kFn = "EngineAdapterQuerySampleHint";
    ENGINE_LOG_ENTRY(kFn);
    HRESULT hr = S_OK;
    if (Pipeline == nullptr || SampleHint == nullptr) {
        hr = E_POINTER;
    } else if (Pipeline->EngineContext == nullptr) {
        // Without a context there is no stored enroll count to answer from.
        hr = WINBIO_E_INVALID_DEVICE_STATE;
    } else {
        *SampleHint = Pipeline->EngineContext->m_SampleHint;
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT EngineAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline,
                                       PWINBIO_EXTENDED_ENGINE_INFO EngineInfo,
                                       SIZE_T EngineInfoSize) {
    static constexpr const char* kFn = "EngineAdapterQueryExtendedInfo";
    ENGINE_LOG_ENTRY(kFn);
    const HRESULT hr = FillExtendedInfo(Pipeline, EngineInfo, EngineInfoSize);
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
