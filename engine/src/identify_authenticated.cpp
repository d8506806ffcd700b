// IdentifyFeatureSetAuthenticated: the chip matches its last capture against a
// nonce of the service and answers a secure identity and an authentication
// value, which the service reads from the context.

#include <cstring>

#include "chip_status.h"
#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/driver_request.h"
#include "foundation/identity_value.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "hex_field.h"

namespace {

constexpr const char* kFn = "EngineAdapterIdentifyFeatureSetAuthenticated";

HRESULT IdentifyAuthenticated(PWINBIO_PIPELINE Pipeline, PUCHAR Nonce, SIZE_T NonceSize,
                              PWINBIO_IDENTITY Identity, PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
                              PWINBIO_REJECT_DETAIL RejectDetail, PUCHAR* Authentication,
                              PSIZE_T AuthenticationSize) {
    // NonceSize is not covered here: its limit is tested only after the outputs have been cleared.
    if (Pipeline == nullptr || Nonce == nullptr || Identity == nullptr || SubFactor == nullptr ||
        RejectDetail == nullptr || Authentication == nullptr || AuthenticationSize == nullptr) {
        return E_POINTER;
    }
    // The context comes before the clearing of the outputs, because one of them is a buffer inside
    // it.
    WINIBIO_ENGINE_CONTEXT* context = Pipeline->EngineContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // From here on, whatever the outcome, the service sees 32 bytes in the context.
    std::memset(Identity, 0, sizeof(*Identity));
    *SubFactor = WINBIO_SUBTYPE_NO_INFORMATION;
    *RejectDetail = 0;
    // Wipes the value of the previous identify, so a failed call cannot hand out an authentication
    // value that belongs to an older nonce.
    std::memset(context->m_Authentication, 0, sizeof(context->m_Authentication));
    *Authentication = context->m_Authentication;
    *AuthenticationSize = sizeof(context->m_Authentication);

    // The request carries at most one 32-byte nonce.
    if (NonceSize > kNonceSize) {
        return E_INVALIDARG;
    }
    // This limit also protects the copy: 32 is the size of the local buffer. A 20-byte nonce fills
    // the first 20 bytes, and the request is sent with length 20, so the zero padding is not
    // passed on as part of the nonce.
    uint8_t nonce[kNonceSize] = {};
    std::memcpy(nonce, Nonce, NonceSize);
    // The driver writes straight into this structure. Its layout therefore has to match the chip's
    // answer, and its size is given both as the room available and as the least that must come
    // back.
    IdentifyAuthAnswer answer = {};
    // A shorter answer would read as status 0, a match with zeroed values.
    if (!IssueSync(Pipeline->SensorHandle, IOCTL_VENDOR_IDENTIFYAUTH, nonce,
                   static_cast<DWORD>(NonceSize), &answer, sizeof(answer), nullptr,
                   sizeof(answer))) {
        return ReportDriverFailure(kFn, __LINE__, "IdentifyFeature");
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "AuthData: %#x", answer.Status);
    // A status other than a match returns here, with Identity and the 32 bytes in the context
    // still zero.
    if (const auto result = IdentifyStatusResult(answer.Status, RejectDetail, kFn)) {
        return *result;
    }

    *RejectDetail = 0;
    *SubFactor = answer.SubFactor;
    // The whole 32-byte field is the identity in this mode, so there is no check for a zero tail
    // as in the account SID form.
    DecodeSecureId(answer.SecureId, Identity);
    // The copy is needed because the answer lives on this stack frame, while the caller gets a
    // pointer it reads after the return. The length is that of the context buffer, so the answer's
    // field must hold at least 32 bytes.
    std::memcpy(context->m_Authentication, answer.Authentication,
                sizeof(context->m_Authentication));
    *Authentication = context->m_Authentication;
    *AuthenticationSize = sizeof(context->m_Authentication);
    QLOG(LOG_LEVEL_TRACE, kFn, "SubFactor: %#x Type: %#x", *SubFactor, WINBIO_ID_TYPE_SECURE_ID);
    QLOG(LOG_LEVEL_TRACE, kFn, "SecureId: %s",
         HexField<kIdentityValueSize>(Identity->Value.SecureId).c_str());
    QLOG(LOG_LEVEL_TRACE, kFn, "*Authentication: %s",
         HexField<kAuthenticationSize>(context->m_Authentication).c_str());
    QLOG(LOG_LEVEL_TRACE, kFn, "Identify Match Succeed");
    return S_OK;
}

}  // namespace

HRESULT EngineAdapterIdentifyFeatureSetAuthenticated(PWINBIO_PIPELINE Pipeline, PUCHAR Nonce,
                                                     SIZE_T NonceSize, PWINBIO_IDENTITY Identity,
                                                     PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                                     PWINBIO_REJECT_DETAIL RejectDetail,
                                                     PUCHAR* Authentication,
                                                     PSIZE_T AuthenticationSize) {
    ENGINE_LOG_ENTRY(kFn);
    // Each early return of the helper comes back through here, so every entry line gets its exit
    // line, pointer errors included.
    const HRESULT hr = IdentifyAuthenticated(Pipeline, Nonce, NonceSize, Identity, SubFactor,
                                             RejectDetail, Authentication, AuthenticationSize);
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
