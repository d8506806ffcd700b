// Opening an enrollment on the chip: the plain way (CreateEnrollment alone) and
// the authenticated way (CreateEnrollmentAuthenticated, then CreateEnrollment).

#include <cstring>

#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "foundation/template_room.h"

namespace {

// Each slot logs under its own name, and the helpers below are given the same name, so a failure
// in a shared helper can be traced to the way the enrollment was opened.
constexpr const char* kCreateFn = "EngineAdapterCreateEnrollment";
constexpr const char* kCreateAuthFn = "EngineAdapterCreateEnrollmentAuthenticated";

HRESULT BeginAuthenticated(PWINBIO_PIPELINE Pipeline, WINIBIO_ENGINE_CONTEXT* context,
                           PUCHAR* Nonce, PSIZE_T NonceSize) {
    // Cleared and published before anything can fail: on an error the caller holds a pointer to 32
    // zero bytes, not to the nonce of an earlier enrollment.
    std::memset(context->m_EnrollNonce, 0, sizeof(context->m_EnrollNonce));
    *Nonce = context->m_EnrollNonce;
    *NonceSize = sizeof(context->m_EnrollNonce);

    // Room is checked before the chip is asked to begin, so a full chip ends here with the count
    // and the flag unchanged.
    if (const HRESULT hr =
            CheckTemplateRoom(Pipeline->SensorHandle, kCreateAuthFn, "IsFullTemplate");
        FAILED(hr)) {
        return hr;
    }
    // Loads the number of updates still to come, which UpdateEnrollment counts down. Create skips
    // this step when the flag is set, so it has to happen here.
    context->m_EnrollUpdateCount = context->m_SampleHint;
    if (!IssueSync(Pipeline->SensorHandle, IOCTL_VENDOR_ENROLLBEGINAUTH, nullptr, 0,
                   context->m_EnrollNonce, sizeof(context->m_EnrollNonce))) {
        return ReportDriverFailure(kCreateAuthFn, __LINE__, "EnrollBegin");
    }
    // Set only once the chip has begun. It tells Create not to send a second begin, which would
    // not belong to the nonce just returned.
    context->m_AuthenticateFlag = 1;
    *Nonce = context->m_EnrollNonce;
    *NonceSize = sizeof(context->m_EnrollNonce);
    return S_OK;
}

HRESULT Create(PWINBIO_PIPELINE Pipeline) {
    if (Pipeline == nullptr) {
        return E_POINTER;
    }
    WINIBIO_ENGINE_CONTEXT* context = Pipeline->EngineContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // Blocked: the last authenticated begin failed; nothing opens until Activate.
    if (context->m_AuthenticateResult != S_OK) {
        return context->m_AuthenticateResult;
    }
    QLOG(LOG_LEVEL_TRACE, kCreateFn, "m_AuthenticateFlag:%#x",
         static_cast<unsigned>(context->m_AuthenticateFlag));
    // Tested after m_AuthenticateResult, so a failed begin blocks the slot even if the flag is
    // still set from an earlier successful one.
    if (context->m_AuthenticateFlag != 0) {
        // Begun on the chip by the authenticated way; the count is already set.
        context->m_bEnrolling = 1;
        return S_OK;
    }
    if (const HRESULT hr =
            CheckTemplateRoom(Pipeline->SensorHandle, kCreateFn, "IsFullTemplateRecord");
        FAILED(hr)) {
        return hr;
    }
    context->m_EnrollUpdateCount = context->m_SampleHint;
    if (!IssueSync(Pipeline->SensorHandle, IOCTL_VENDOR_ENROLLBEGIN, nullptr, 0, nullptr, 0)) {
        return ReportDriverFailure(kCreateFn, __LINE__, "EnrollBegin");
    }
    // Set last: if the room check or the driver request fails, this call has not marked an
    // enrollment open.
    context->m_bEnrolling = 1;
    return S_OK;
}

}  // namespace

HRESULT EngineAdapterCreateEnrollment(PWINBIO_PIPELINE Pipeline) {
    ENGINE_LOG_ENTRY(kCreateFn);
    const HRESULT hr = Create(Pipeline);
    ENGINE_LOG_EXIT(kCreateFn, hr);
    return hr;
}

HRESULT EngineAdapterCreateEnrollmentAuthenticated(PWINBIO_PIPELINE Pipeline, PUCHAR* Nonce,
                                                   PSIZE_T NonceSize) {
    ENGINE_LOG_ENTRY(kCreateAuthFn);
    // Pointer and context failures leave no exit line and no stored result.
    if (Pipeline == nullptr || Nonce == nullptr || NonceSize == nullptr) {
        return E_POINTER;
    }
    WINIBIO_ENGINE_CONTEXT* context = Pipeline->EngineContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    const HRESULT hr = BeginAuthenticated(Pipeline, context, Nonce, NonceSize);
    ENGINE_LOG_EXIT(kCreateAuthFn, hr);
    // Stored on success as well as on failure, since Create passes its first check only when this
    // holds S_OK.
    context->m_AuthenticateResult = hr;
    return hr;
}
