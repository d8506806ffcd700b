// The slots that follow an open enrollment without changing its state: the
// sample count, the status queries, the enrollment parameters and Discard.

#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"

namespace {

// Pipeline must not be null; both callers check it first. A missing context and a closed
// enrollment give the same false, which is why both end as WINBIO_E_INVALID_DEVICE_STATE.
bool IsEnrolling(PWINBIO_PIPELINE Pipeline) {
    return Pipeline->EngineContext != nullptr && Pipeline->EngineContext->m_bEnrolling != 0;
}

}  // namespace

HRESULT EngineAdapterUpdateEnrollment(PWINBIO_PIPELINE Pipeline,
                                      PWINBIO_REJECT_DETAIL RejectDetail) {
    static constexpr const char* kFn = "EngineAdapterUpdateEnrollment";
    ENGINE_LOG_ENTRY(kFn);
    HRESULT hr = S_OK;
    if (Pipeline == nullptr || RejectDetail == nullptr) {
        hr = E_POINTER;
    } else {
        *RejectDetail = 0;
        if (!IsEnrolling(Pipeline)) {
            hr = WINBIO_E_INVALID_DEVICE_STATE;
        } else {
            // One sample counted per call, whatever the chip said of it.
            WINIBIO_ENGINE_CONTEXT* context = Pipeline->EngineContext;
            // The subtraction is done in int, hence the cast back to UCHAR. With a sample hint of
            // 7, CreateEnrollment loads 7; the first update leaves 6 and returns
            // WINBIO_I_MORE_DATA, and the seventh leaves 0 and returns S_OK.
            context->m_EnrollUpdateCount = static_cast<UCHAR>(context->m_EnrollUpdateCount - 1);
            QLOG(LOG_LEVEL_TRACE, kFn, "EnrollUpdateCount: %d", context->m_EnrollUpdateCount);
            hr = context->m_EnrollUpdateCount != 0 ? WINBIO_I_MORE_DATA : S_OK;
        }
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT EngineAdapterGetEnrollmentStatus(PWINBIO_PIPELINE Pipeline,
                                         PWINBIO_REJECT_DETAIL RejectDetail) {
    static constexpr const char* kFn = "EngineAdapterGetEnrollmentStatus";
    ENGINE_LOG_ENTRY(kFn);
    // Starts as the pointer error, so only the branch with both pointers present has to replace
    // it.
    HRESULT hr = E_POINTER;
    if (Pipeline != nullptr && RejectDetail != nullptr) {
        *RejectDetail = 0;
        // The answer rests on m_bEnrolling alone. UpdateEnrollment does not touch that flag, so
        // this stays WINBIO_I_MORE_DATA even after the last sample was counted.
        hr = IsEnrolling(Pipeline) ? WINBIO_I_MORE_DATA : WINBIO_E_INVALID_DEVICE_STATE;
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT EngineAdapterDiscardEnrollment(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "EngineAdapterDiscardEnrollment";
    ENGINE_LOG_ENTRY(kFn);
    // The chip keeps its enrollment; the next CreateEnrollment begins it anew.
    const HRESULT hr = Pipeline == nullptr ? E_POINTER : S_OK;
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT EngineAdapterSetEnrollmentParameters(PWINBIO_PIPELINE Pipeline,
                                             PWINBIO_EXTENDED_ENROLLMENT_PARAMETERS Parameters) {
    static constexpr const char* kFn = "EngineAdapterSetEnrollmentParameters";
    ENGINE_LOG_ENTRY(kFn);
    HRESULT hr = S_OK;
    // The order matters: the pointer is checked before Size is read, and Size before SubFactor,
    // because a shorter structure might not reach that far.
    if (Pipeline == nullptr || Parameters == nullptr) {
        hr = E_POINTER;
    } else if (Parameters->Size < sizeof(WINBIO_EXTENDED_ENROLLMENT_PARAMETERS)) {
        hr = E_INVALIDARG;
    } else {
        QLOG(LOG_LEVEL_TRACE, kFn, "Parameters->SubFactor: %#x", Parameters->SubFactor);
        // Checked last, so a bad structure is reported as E_INVALIDARG even on a pipeline that has
        // no context.
        if (Pipeline->EngineContext == nullptr) {
            hr = WINBIO_E_INVALID_DEVICE_STATE;
        }
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT EngineAdapterQueryExtendedEnrollmentStatus(
    PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENROLLMENT_STATUS EnrollmentStatus,
    SIZE_T EnrollmentStatusSize) {
    static constexpr const char* kFn = "EngineAdapterQueryExtendedEnrollmentStatus";
    ENGINE_LOG_ENTRY(kFn);
    HRESULT hr = S_OK;
    // No field is written until pointer, size and context have all passed, so on any error the
    // caller's structure is unchanged.
    if (Pipeline == nullptr || EnrollmentStatus == nullptr) {
        hr = E_POINTER;
    } else if (EnrollmentStatusSize < sizeof(WINBIO_EXTENDED_ENROLLMENT_STATUS)) {
        hr = E_INVALIDARG;
    } else if (Pipeline->EngineContext == nullptr) {
        hr = WINBIO_E_INVALID_DEVICE_STATE;
    } else {
        // Only the factor is known here; the rest stays as the caller passed it.
        EnrollmentStatus->Factor = WINBIO_TYPE_FINGERPRINT;
    }
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
