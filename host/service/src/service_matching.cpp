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

template <typename Outcome, typename EngineCall>
Outcome ServiceUnit::Match(WINBIO_BIR_PURPOSE purpose, const char* engineSlot,
                           EngineCall&& engineCall) {
    return Operation<Outcome>([&]() {
        if (m_enrollment) {
            return Busy<Outcome>();
        }
        ClearContexts(true);
        Outcome outcome;
        static_cast<CaptureOutcome&>(outcome) = CaptureCycle(purpose);
        if (FAILED(outcome.result)) {
            return outcome;
        }
        outcome.stage = engineSlot;
        outcome.result = Call(outcome.stage, engineCall(outcome));
        return outcome;
    });
}

IdentifyOutcome ServiceUnit::Identify() {
    return Match<IdentifyOutcome>(
        WINBIO_PURPOSE_IDENTIFY, "EngineAdapterIdentifyFeatureSet", [&](IdentifyOutcome& outcome) {
            return qorhost::EngineIdentify(P(), &outcome.identity, &outcome.subFactor,
                                           &outcome.rejectDetail);
        });
}

VerifyOutcome ServiceUnit::Verify(const WINBIO_IDENTITY& identity,
                                  WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    return Match<VerifyOutcome>(
        WINBIO_PURPOSE_VERIFY, "EngineAdapterVerifyFeatureSet", [&](VerifyOutcome& outcome) {
            return qorhost::EngineVerify(P(), identity, subFactor, &outcome.match,
                                         &outcome.rejectDetail);
        });
}

AuthenticatedOutcome ServiceUnit::IdentifyAuthenticated(const std::array<uint8_t, 32>& nonce) {
    return Match<AuthenticatedOutcome>(WINBIO_PURPOSE_IDENTIFY,
                                       "EngineAdapterIdentifyFeatureSetAuthenticated",
                                       [&](AuthenticatedOutcome& outcome) {
                                           return qorhost::EngineIdentifyAuthenticated(
                                               P(), nonce, &outcome.identity, &outcome.subFactor,
                                               &outcome.rejectDetail, &outcome.authentication);
                                       });
}

}  // namespace qorservice
