// VerifyFeatureSet: the chip matches its last capture, the host compares the
// identity and sub-factor of the match with the ones the service asked about.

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

constexpr const char* kFn = "EngineAdapterVerifyFeatureSet";
// The part of a SID that the verify log line shows.
constexpr size_t kLoggedSidBytes = 28;

// The SID's first AccountSid.Size bytes against the identity field of the match.
// A size of 0 would match any template and one above 32 would read past the
// field: neither verifies.
bool SidMatches(const WINBIO_IDENTITY& identity, const uint8_t field[kIdentityValueSize]) {
    const ULONG size = identity.Value.AccountSid.Size;
    if (size == 0 || size > kIdentityValueSize) {
        return false;
    }
    return std::memcmp(identity.Value.AccountSid.Data, field, size) == 0;
}

HRESULT Verify(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
               WINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Match, PUCHAR* PayloadBlob,
               PSIZE_T PayloadBlobSize, PUCHAR* HashValue, PSIZE_T HashSize,
               PWINBIO_REJECT_DETAIL RejectDetail) {
    if (Pipeline == nullptr || Identity == nullptr || Match == nullptr || PayloadBlob == nullptr ||
        PayloadBlobSize == nullptr || HashValue == nullptr || HashSize == nullptr ||
        RejectDetail == nullptr) {
        return E_POINTER;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "SubFactor: %#x Type: %#x", SubFactor,
         static_cast<unsigned>(Identity->Type));
    if (SubFactor == WINBIO_SUBTYPE_NO_INFORMATION) {
        return E_INVALIDARG;
    }
    if (Identity->Type == WINBIO_ID_TYPE_SID) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Type: %#x AccountSid.Size:%#x AccountSid: %s",
             WINBIO_ID_TYPE_SID, static_cast<unsigned>(Identity->Value.AccountSid.Size),
             HexField<kLoggedSidBytes>(Identity->Value.AccountSid.Data).c_str());
    }
    *Match = FALSE;
    *PayloadBlob = nullptr;
    *PayloadBlobSize = 0;
    *HashValue = nullptr;
    *HashSize = 0;
    *RejectDetail = 0;
    if (Pipeline->EngineContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }

    MatchAnswer answer;
    if (const HRESULT hr = RequestMatch(Pipeline->SensorHandle, kFn, &answer); FAILED(hr)) {
        return hr;
    }
    if (ChipRejectedCapture(answer.Status, RejectDetail)) {
        return WINBIO_E_BAD_CAPTURE;
    }
    if (answer.Status == kChipStatusNoMatch) {
        return WINBIO_E_NO_MATCH;
    }
    if (answer.Status != kChipStatusMatched) {
        return S_OK;  // a status of no meaning: no match reported, no error
    }

    QLOG(LOG_LEVEL_TRACE, kFn, "AuthData Id: %s",
         HexField<kIdentityValueSize>(answer.Identity).c_str());
    // Only account SIDs verify here; the chip's field holds a 28-byte SID.
    if (!HasZeroSidTail(answer.Identity) || Identity->Type != WINBIO_ID_TYPE_SID) {
        return WINBIO_E_NO_MATCH;
    }
    if (SubFactor != WINBIO_SUBTYPE_ANY && SubFactor != answer.SubFactor) {
        return WINBIO_E_NO_MATCH;
    }
    if (!SidMatches(*Identity, answer.Identity)) {
        return WINBIO_E_NO_MATCH;
    }
    *Match = TRUE;
    QLOG(LOG_LEVEL_TRACE, kFn, "Match Succeed");
    return S_OK;
}

}  // namespace

HRESULT EngineAdapterVerifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Match,
                                      PUCHAR* PayloadBlob, PSIZE_T PayloadBlobSize,
                                      PUCHAR* HashValue, PSIZE_T HashSize,
                                      PWINBIO_REJECT_DETAIL RejectDetail) {
    ENGINE_LOG_ENTRY(kFn);
    const HRESULT hr = Verify(Pipeline, Identity, SubFactor, Match, PayloadBlob, PayloadBlobSize,
                              HashValue, HashSize, RejectDetail);
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
