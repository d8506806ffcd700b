/*
 * Runs one enrollment on a unit's engine adapter, from opening to commit. Begin opens it,
 * CollectSamples feeds captures to the engine until it stops answering WINBIO_I_MORE_DATA, and
 * Enroll then checks for a duplicate and commits. The steps share one EnrollOutcome; its stage is
 * set before the main engine calls, so that a failure names the step it came from. Once Begin has
 * succeeded, a failing exit from Enroll discards the enrollment, so none is left open on the
 * engine.
 */
#include "host/enrollment.h"

#include <algorithm>

namespace qorhost {

namespace {

// Opens the enrollment on the chip: the authenticated begin hands out the
// chip's nonce, and the plain CreateEnrollment that follows opens it on the host.
HRESULT Begin(WINBIO_PIPELINE* p, EnrollKind kind, EnrollOutcome& outcome) {
    const WINBIO_ENGINE_INTERFACE& engine = *p->EngineInterface;
    if (kind == EnrollKind::Authenticated) {
        PUCHAR nonce = nullptr;
        SIZE_T nonceSize = 0;
        outcome.stage = "EngineAdapterCreateEnrollmentAuthenticated";
        const HRESULT hr = engine.CreateEnrollmentAuthenticated(p, &nonce, &nonceSize);
        if (FAILED(hr)) {
            return hr;
        }
        // The engine lends the nonce; copy it while the pipeline is ours.
        std::array<uint8_t, 32> copy = {};
        // A nonce that is absent or not exactly 32 bytes is not recorded, and the enrollment is
        // still opened below.
        if (nonce != nullptr && nonceSize == copy.size()) {
            std::copy(nonce, nonce + copy.size(), copy.begin());
            outcome.nonce = copy;
        }
    }
    outcome.stage = "EngineAdapterCreateEnrollment";
    return engine.CreateEnrollment(p);
}

// Captures and counts samples until the engine has enough of them.
HRESULT CollectSamples(BiometricUnit& unit, const EnrollHooks& hooks, EnrollOutcome& outcome) {
    WINBIO_PIPELINE* p = unit.Pipeline();
    const WINBIO_ENGINE_INTERFACE& engine = *p->EngineInterface;
    HRESULT progress = WINBIO_I_MORE_DATA;
    // Counts attempts, not samples: a bad capture uses up a number too, while outcome.samples
    // grows only after an accepted update. With a maximum of 8 the ninth pass gives up; with 0 no
    // capture is taken.
    for (unsigned capture = 1; progress == WINBIO_I_MORE_DATA; ++capture) {
        if (capture > hooks.maximumCaptures) {
            outcome.stage = "enrollment";
            return WINBIO_E_BAD_CAPTURE;
        }
        if (hooks.present) {
            hooks.present(capture);
        }
        const CaptureOutcome sample = unit.Capture(WINBIO_PURPOSE_ENROLL);
        if (sample.result == WINBIO_E_BAD_CAPTURE || sample.result == WINBIO_E_NO_CAPTURE_DATA) {
            if (hooks.retry) {
                hooks.retry(capture, sample.result);
            }
            continue;  // the service asks for the finger again
        }
        if (FAILED(sample.result)) {
            outcome.stage = sample.stage;
            outcome.rejectDetail = sample.rejectDetail;
            return sample.result;
        }
        outcome.stage = "EngineAdapterUpdateEnrollment";
        // WINBIO_I_MORE_DATA is a success code, so it passes the FAILED test and keeps the loop
        // going; S_OK ends it.
        progress = engine.UpdateEnrollment(p, &outcome.rejectDetail);
        if (FAILED(progress)) {
            return progress;
        }
        ++outcome.samples;
        if (hooks.progress) {
            SIZE_T hint = 0;
            // The engine's hint is the number of samples an enrollment takes.
            engine.QuerySampleHint(p, &hint);
            // With a hint of 8 and 3 samples taken, 5 are left. The comparison keeps the unsigned
            // subtraction from wrapping when the engine takes more samples than it hinted.
            const unsigned left = progress == S_OK || hint <= outcome.samples
                                      ? 0
                                      : static_cast<unsigned>(hint - outcome.samples);
            hooks.progress(outcome.samples, left);
        }
    }
    return S_OK;
}

}  // namespace

EnrollOutcome Enroll(BiometricUnit& unit, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor, const EnrollHooks& hooks,
                     const std::vector<uint8_t>& payload, EnrollKind kind) {
    WINBIO_PIPELINE* p = unit.Pipeline();
    const WINBIO_ENGINE_INTERFACE& engine = *p->EngineInterface;
    EnrollOutcome outcome;
    outcome.result = Begin(p, kind, outcome);
    if (FAILED(outcome.result)) {
        return outcome;
    }
    outcome.result = CollectSamples(unit, hooks, outcome);
    if (FAILED(outcome.result)) {
        engine.DiscardEnrollment(p);
        return outcome;
    }

    BOOLEAN duplicate = FALSE;
    outcome.stage = "EngineAdapterCheckForDuplicate";
    outcome.result =
        engine.CheckForDuplicate(p, &outcome.duplicateOf, &outcome.duplicateSubFactor, &duplicate);
    if (FAILED(outcome.result)) {
        engine.DiscardEnrollment(p);
        return outcome;
    }
    // The check itself succeeded here, so the failure code has to be set by hand; duplicateOf and
    // duplicateSubFactor are already filled in.
    if (duplicate) {
        engine.DiscardEnrollment(p);
        outcome.duplicate = true;
        outcome.result = WINBIO_E_DUPLICATE_ENROLLMENT;
        return outcome;
    }
    // CommitEnrollment takes pointers to non-const data, so it gets copies and the caller's
    // identity and payload stay unchanged.
    WINBIO_IDENTITY committed = identity;
    std::vector<uint8_t> blob = payload;
    outcome.stage = "EngineAdapterCommitEnrollment";
    outcome.result = engine.CommitEnrollment(p, &committed, subFactor,
                                             blob.empty() ? nullptr : blob.data(), blob.size());
    if (FAILED(outcome.result)) {
        engine.DiscardEnrollment(p);
    }
    return outcome;
}

}  // namespace qorhost
