// Identify and verify. No sequence is published for them beyond the capture
// cycle and the engine's call: as the enrollment's begin, each starts from
// cleared contexts (sensor, engine, storage), which also ends the loan of the
// engine's payload and hash buffers of the operation before.
#include "host/engine_matching.h"
#include "service_operation.h"

namespace qorservice {

namespace {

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
        outcome.stage = "EngineAdapterIdentifyFeatureSet";
        outcome.result =
            Call(outcome.stage, qorhost::EngineIdentify(P(), &outcome.identity, &outcome.subFactor,
                                                        &outcome.rejectDetail));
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
        outcome.stage = "EngineAdapterVerifyFeatureSet";
        outcome.result = Call(
            outcome.stage,
            qorhost::EngineVerify(P(), identity, subFactor, &outcome.match, &outcome.rejectDetail));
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
        outcome.stage = "EngineAdapterIdentifyFeatureSetAuthenticated";
        outcome.result = Call(outcome.stage, qorhost::EngineIdentifyAuthenticated(
                                                 P(), nonce, &outcome.identity, &outcome.subFactor,
                                                 &outcome.rejectDetail, &outcome.authentication));
        return outcome;
    });
}

}  // namespace qorservice
