// IdentifyFeatureSet: the chip matches its last capture; the identity (an
// account SID) and sub-factor come straight from its answer.

#include <cstring>

#include "chip_status.h"
#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/identity_value.h"
#include "foundation/messages.h"
#include "hex_field.h"
#include "match_request.h"

namespace {

constexpr const char* kFn = "EngineAdapterIdentifyFeatureSet";

HRESULT Identify(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                 PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR* PayloadBlob, PSIZE_T PayloadBlobSize,
                 PUCHAR* HashValue, PSIZE_T HashSize, PWINBIO_REJECT_DETAIL RejectDetail) {
    // All pointers are checked together before the first write, so E_POINTER means that no output
    // was changed.
    if (Pipeline == nullptr || Identity == nullptr || SubFactor == nullptr ||
        PayloadBlob == nullptr || PayloadBlobSize == nullptr || HashValue == nullptr ||
        HashSize == nullptr || RejectDetail == nullptr) {
        return E_POINTER;
    }
    // Cleared ahead of the context check and the match, so every return below leaves defined
    // outputs and no identity from an earlier call.
    std::memset(Identity, 0, sizeof(*Identity));
    *SubFactor = WINBIO_SUBTYPE_NO_INFORMATION;
    *PayloadBlob = nullptr;
    *PayloadBlobSize = 0;
    *HashValue = nullptr;
    *HashSize = 0;
    *RejectDetail = 0;
    if (Pipeline->EngineContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }

    MatchAnswer answer;
    // Sends the match request to the chip; the answer is read only if the request itself
    // succeeded. A finger that did not match is no request failure and is sorted out by the status
    // below.
    if (const HRESULT hr = RequestMatch(Pipeline->SensorHandle, kFn, &answer); FAILED(hr)) {
        return hr;
    }
    // An empty result means a match and lets the code go on. Any other status ends the call with
    // the HRESULT chosen there, while Identity is still zeroed.
    if (const auto result = IdentifyStatusResult(answer.Status, RejectDetail, kFn)) {
        return *result;
    }

    QLOG(LOG_LEVEL_TRACE, kFn, "AuthData Id: %s",
         HexField<kIdentityValueSize>(answer.Identity).c_str());
    // The identity field is 32 bytes wide and the SID is shorter, so the bytes after it must be
    // zero. Anything else is not treated as an account SID. Testing this before the sub-factor is
    // set keeps a finger from being reported without its identity.
    if (!HasZeroSidTail(answer.Identity)) {
        return WINBIO_E_UNKNOWN_ID;
    }
    *SubFactor = answer.SubFactor;
    // Fills Identity from the raw field; the log line below prints the SID from the decoded
    // result, so it shows what the caller receives.
    DecodeSid28(answer.Identity, Identity);
    QLOG(LOG_LEVEL_TRACE, kFn, "SubFactor: %#x Type: %#x AccountSid.Size:%#x AccountSid: %s",
         *SubFactor, WINBIO_ID_TYPE_SID, static_cast<unsigned>(kChipSidSize),
         HexField<kChipSidSize>(Identity->Value.AccountSid.Data).c_str());
    QLOG(LOG_LEVEL_TRACE, kFn, "Identify Match Succeed");
    return S_OK;
}

}  // namespace

HRESULT EngineAdapterIdentifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                        PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR* PayloadBlob,
                                        PSIZE_T PayloadBlobSize, PUCHAR* HashValue,
                                        PSIZE_T HashSize, PWINBIO_REJECT_DETAIL RejectDetail) {
    ENGINE_LOG_ENTRY(kFn);
    const HRESULT hr = Identify(Pipeline, Identity, SubFactor, PayloadBlob, PayloadBlobSize,
                                HashValue, HashSize, RejectDetail);
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
