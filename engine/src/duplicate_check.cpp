// CheckForDuplicate: the chip tells whether the finger of the open enrollment is
// already enrolled, and under which identity.

#include <cstring>

#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/driver_request.h"
#include "foundation/identity_value.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"

namespace {

constexpr const char* kFn = "EngineAdapterCheckForDuplicate";

// S_OK means the chip answered, not that a duplicate exists: the caller has to read *Duplicate.
// Errors are left for null arguments, an enrollment that is not open, and a failed driver request.
HRESULT CheckDuplicate(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                       PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Duplicate) {
    if (Pipeline == nullptr || Identity == nullptr || SubFactor == nullptr ||
        Duplicate == nullptr) {
        return E_POINTER;
    }
    // The outputs are cleared before the state check and the request, so a caller that gets an
    // error from either still sees no duplicate and an empty identity. With a null argument
    // nothing is written.
    std::memset(Identity, 0, sizeof(*Identity));
    *SubFactor = WINBIO_SUBTYPE_NO_INFORMATION;
    *Duplicate = FALSE;
    const WINIBIO_ENGINE_CONTEXT* context = Pipeline->EngineContext;
    if (context == nullptr || context->m_bEnrolling == 0) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }

    // This one value drives both the request and the decoding, which must agree: when set, the
    // chip is sent 1 and the answer is decoded as a secure ID; when clear, it is sent 0 and the
    // answer is decoded as a SID.
    const bool authenticated = context->m_AuthenticateFlag != 0;
    const uint8_t input = authenticated ? 1 : 0;
    MatchAnswer answer = {};
    // A shorter answer would read as status 0, a duplicate of a zeroed identity.
    if (!IssueSync(Pipeline->SensorHandle, IOCTL_VENDOR_CHECKFORDUPLICATE, &input, sizeof(input),
                   &answer, sizeof(answer), nullptr, sizeof(answer))) {
        return ReportDriverFailure(kFn, __LINE__, "CheckForDuplicate");
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "CheckDupData: %#x", answer.Status);
    // Any status other than a match keeps the cleared outputs and still ends in S_OK. The two
    // other branches differ only in the line they log.
    if (answer.Status == kChipStatusNoMatch) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Match Fail No duplicate");
    } else if (answer.Status == kChipStatusMatched) {
        *Duplicate = TRUE;
        *SubFactor = answer.SubFactor;
        QLOG(LOG_LEVEL_TRACE, kFn, "*SubFactor: %#x", *SubFactor);
        if (authenticated) {
            DecodeSecureId(answer.Identity, Identity);
        } else {
            DecodeSid28(answer.Identity, Identity);
        }
        QLOG(LOG_LEVEL_TRACE, kFn, "Found duplicate!");
    } else {
        QLOG(LOG_LEVEL_TRACE, kFn, "No duplicate");
    }
    return S_OK;
}

}  // namespace

HRESULT EngineAdapterCheckForDuplicate(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                       PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Duplicate) {
    ENGINE_LOG_ENTRY(kFn);
    const HRESULT hr = CheckDuplicate(Pipeline, Identity, SubFactor, Duplicate);
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
