// Identify and verify. No sequence is published for them beyond the capture
// cycle and the engine's call: as the enrollment's begin, each starts from
// cleared contexts (sensor, engine, storage), which also ends the loan of the
// engine's payload and hash buffers of the operation before.
#include "service_operation.h"

namespace qorservice {

namespace {

constexpr size_t kAuthenticationRoom = 64;

// The refusal of an operation while the unit holds an enrollment open.
template <typename Outcome>
Outcome Busy() {
    Outcome outcome;
    outcome.stage = "enrollment";
    outcome.result = WINBIO_E_DEVICE_BUSY;
    return outcome;
}

}  // namespace

IdentifyOutcome ServiceUnit::Identify() {
    return Operation<IdentifyOutcome>([&]() {
        if (m_enrollment) {
            return Busy<IdentifyOutcome>();
        }
        ClearContexts(true);
        IdentifyOutcome outcome;
        static_cast<CaptureOutcome&>(outcome) = CaptureCycle(WINBIO_PURPOSE_IDENTIFY);
        if (FAILED(outcome.result)) {
            return outcome;
        }
        PUCHAR payload = nullptr;
        SIZE_T payloadSize = 0;
        PUCHAR hash = nullptr;
        SIZE_T hashSize = 0;
        outcome.stage = "EngineAdapterIdentifyFeatureSet";
        outcome.result = Call(
            outcome.stage,
            Engine().IdentifyFeatureSet(P(), &outcome.identity, &outcome.subFactor, &payload,
                                        &payloadSize, &hash, &hashSize, &outcome.rejectDetail));
        return outcome;
    });
}

VerifyOutcome ServiceUnit::Verify(const WINBIO_IDENTITY& identity,
                                  WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    return Operation<VerifyOutcome>([&]() {
        if (m_enrollment) {
            return Busy<VerifyOutcome>();
        }
        ClearContexts(true);
        VerifyOutcome outcome;
        static_cast<CaptureOutcome&>(outcome) = CaptureCycle(WINBIO_PURPOSE_VERIFY);
        if (FAILED(outcome.result)) {
            return outcome;
        }
        WINBIO_IDENTITY asked = identity;
        BOOLEAN match = FALSE;
        PUCHAR payload = nullptr;
        SIZE_T payloadSize = 0;
        PUCHAR hash = nullptr;
        SIZE_T hashSize = 0;
        outcome.stage = "EngineAdapterVerifyFeatureSet";
        outcome.result =
            Call(outcome.stage,
                 Engine().VerifyFeatureSet(P(), &asked, subFactor, &match, &payload, &payloadSize,
                                           &hash, &hashSize, &outcome.rejectDetail));
        outcome.match = match != FALSE;
        return outcome;
    });
}

AuthenticatedOutcome ServiceUnit::IdentifyAuthenticated(const std::array<uint8_t, 32>& nonce) {
    return Operation<AuthenticatedOutcome>([&]() {
        if (m_enrollment) {
            return Busy<AuthenticatedOutcome>();
        }
        ClearContexts(true);
        AuthenticatedOutcome outcome;
        static_cast<CaptureOutcome&>(outcome) = CaptureCycle(WINBIO_PURPOSE_IDENTIFY);
        if (FAILED(outcome.result)) {
            return outcome;
        }
        std::array<uint8_t, 32> nonceCopy = nonce;
        PUCHAR authentication = nullptr;
        SIZE_T authenticationSize = 0;
        outcome.stage = "EngineAdapterIdentifyFeatureSetAuthenticated";
        outcome.result =
            Call(outcome.stage,
                 Engine().IdentifyFeatureSetAuthenticated(
                     P(), nonceCopy.data(), nonceCopy.size(), &outcome.identity, &outcome.subFactor,
                     &outcome.rejectDetail, &authentication, &authenticationSize));
        // The engine lends the value until its next ClearContext: copied now.
        if (authentication != nullptr && authenticationSize <= kAuthenticationRoom) {
            outcome.authentication.assign(authentication, authentication + authenticationSize);
        }
        return outcome;
    });
}

}  // namespace qorservice
