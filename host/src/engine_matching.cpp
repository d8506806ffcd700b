#include "host/engine_matching.h"

namespace qorhost {

namespace {

constexpr size_t kAuthenticationRoom = 64;

}  // namespace

HRESULT EngineIdentify(WINBIO_PIPELINE* pipeline, WINBIO_IDENTITY* identity,
                       WINBIO_BIOMETRIC_SUBTYPE* subFactor, WINBIO_REJECT_DETAIL* rejectDetail) {
    PUCHAR payload = nullptr;
    SIZE_T payloadSize = 0;
    PUCHAR hash = nullptr;
    SIZE_T hashSize = 0;
    return pipeline->EngineInterface->IdentifyFeatureSet(
        pipeline, identity, subFactor, &payload, &payloadSize, &hash, &hashSize, rejectDetail);
}

HRESULT EngineVerify(WINBIO_PIPELINE* pipeline, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor, bool* match,
                     WINBIO_REJECT_DETAIL* rejectDetail) {
    WINBIO_IDENTITY asked = identity;
    BOOLEAN matched = FALSE;
    PUCHAR payload = nullptr;
    SIZE_T payloadSize = 0;
    PUCHAR hash = nullptr;
    SIZE_T hashSize = 0;
    const HRESULT result =
        pipeline->EngineInterface->VerifyFeatureSet(pipeline, &asked, subFactor, &matched, &payload,
                                                    &payloadSize, &hash, &hashSize, rejectDetail);
    *match = matched != FALSE;
    return result;
}

HRESULT EngineIdentifyAuthenticated(WINBIO_PIPELINE* pipeline, const std::array<uint8_t, 32>& nonce,
                                    WINBIO_IDENTITY* identity, WINBIO_BIOMETRIC_SUBTYPE* subFactor,
                                    WINBIO_REJECT_DETAIL* rejectDetail,
                                    std::vector<uint8_t>* authentication) {
    std::array<uint8_t, 32> nonceCopy = nonce;
    PUCHAR value = nullptr;
    SIZE_T valueSize = 0;
    const HRESULT result = pipeline->EngineInterface->IdentifyFeatureSetAuthenticated(
        pipeline, nonceCopy.data(), nonceCopy.size(), identity, subFactor, rejectDetail, &value,
        &valueSize);
    // The engine lends the value until its next ClearContext: copied now.
    if (value != nullptr && valueSize <= kAuthenticationRoom) {
        authentication->assign(value, value + valueSize);
    }
    return result;
}

}  // namespace qorhost
