// The enrollment as the service's documented workflow runs it
// ("Adapter workflow"): begin, one capture per sample, commit or discard.
#include <algorithm>
#include <cstring>

#include "service_operation.h"

namespace qorservice {

namespace {

bool SameIdentity(const WINBIO_IDENTITY& a, const WINBIO_IDENTITY& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

void ServiceUnit::AbortEnrollment() {
    ClearContexts(false);
    m_enrollment.reset();
}

EnrollBeginOutcome ServiceUnit::EnrollBegin(const WINBIO_IDENTITY& subject,
                                            WINBIO_BIOMETRIC_SUBTYPE subFactor, EnrollKind kind) {
    return Operation<EnrollBeginOutcome>([&]() {
        EnrollBeginOutcome outcome;
        if (m_enrollment) {
            outcome.stage = "enrollment";
            outcome.result = WINBIO_E_DEVICE_BUSY;  // one enrollment per unit
            return outcome;
        }
        // What the subject holds already; no records is no failure.
        WINBIO_IDENTITY asked = subject;
        outcome.stage = "StorageAdapterQueryBySubject";
        outcome.result =
            Call(outcome.stage, Storage().QueryBySubject(P(), &asked, WINBIO_SUBTYPE_ANY));
        if (FAILED(outcome.result) && outcome.result != WINBIO_E_DATABASE_NO_RESULTS) {
            return outcome;
        }
        ClearContexts(true);
        // Where the authenticated begin goes is not documented: it opens the
        // chip's enrollment before the CreateEnrollment that opens the host's.
        if (kind == EnrollKind::Authenticated) {
            PUCHAR nonce = nullptr;
            SIZE_T nonceSize = 0;
            outcome.stage = "EngineAdapterCreateEnrollmentAuthenticated";
            outcome.result = Call(outcome.stage,
                                  Engine().CreateEnrollmentAuthenticated(P(), &nonce, &nonceSize));
            if (SUCCEEDED(outcome.result) && nonce != nullptr && nonceSize == 32) {
                std::array<uint8_t, 32> copy = {};
                std::copy(nonce, nonce + copy.size(), copy.begin());
                outcome.nonce = copy;
            }
            if (FAILED(outcome.result)) {
                return outcome;
            }
        }
        outcome.stage = "EngineAdapterCreateEnrollment";
        outcome.result = Call(outcome.stage, Engine().CreateEnrollment(P()));
        if (FAILED(outcome.result)) {
            return outcome;
        }
        WINBIO_EXTENDED_ENROLLMENT_PARAMETERS parameters = {};
        parameters.Size = sizeof(parameters);
        parameters.SubFactor = subFactor;
        outcome.stage = "EngineAdapterSetEnrollmentParameters";
        outcome.result = Call(outcome.stage, Engine().SetEnrollmentParameters(P(), &parameters));
        if (FAILED(outcome.result)) {
            Call("EngineAdapterDiscardEnrollment", Engine().DiscardEnrollment(P()));
            AbortEnrollment();
            return outcome;
        }
        m_enrollment = Enrollment{subject, subFactor};
        return outcome;
    });
}

EnrollCaptureOutcome ServiceUnit::EnrollCapture() {
    return Operation<EnrollCaptureOutcome>([&]() {
        EnrollCaptureOutcome outcome;
        if (!m_enrollment) {
            outcome.stage = "enrollment";
            outcome.result = WINBIO_E_INVALID_DEVICE_STATE;
            return outcome;
        }
        static_cast<CaptureOutcome&>(outcome) = CaptureCycle(WINBIO_PURPOSE_ENROLL);
        if (SUCCEEDED(outcome.result)) {
            outcome.stage = "EngineAdapterUpdateEnrollment";
            outcome.result =
                Call(outcome.stage, Engine().UpdateEnrollment(P(), &outcome.rejectDetail));
        }
        // A refused sample is shown and the enrollment goes on; any other
        // error ends it.
        if (FAILED(outcome.result) && outcome.result != WINBIO_E_BAD_CAPTURE) {
            AbortEnrollment();
        }
        outcome.enrollmentOpen = m_enrollment.has_value();
        return outcome;
    });
}

EnrollCommitOutcome ServiceUnit::EnrollCommit(const std::vector<uint8_t>& payload) {
    return Operation<EnrollCommitOutcome>([&]() {
        EnrollCommitOutcome outcome;
        if (!m_enrollment) {
            outcome.stage = "enrollment";
            outcome.result = WINBIO_E_INVALID_DEVICE_STATE;
            return outcome;
        }
        BOOLEAN duplicate = FALSE;
        outcome.stage = "EngineAdapterCheckForDuplicate";
        outcome.result = Call(outcome.stage,
                              Engine().CheckForDuplicate(P(), &outcome.duplicateOf,
                                                         &outcome.duplicateSubFactor, &duplicate));
        if (SUCCEEDED(outcome.result) && duplicate) {
            if (SameIdentity(outcome.duplicateOf, m_enrollment->subject)) {
                // Already enrolled for this subject: success, no new template.
                // What ends the enrollment then is not documented; as the
                // client's discard.
                outcome.result = S_OK;
                outcome.isNewTemplate = false;
                Call("EngineAdapterDiscardEnrollment", Engine().DiscardEnrollment(P()));
                AbortEnrollment();
                return outcome;
            }
            // Our WBF header's name for a template held under another identity.
            outcome.result = WINBIO_E_DUPLICATE_ENROLLMENT;
        }
        // The database is no removable one: no GetEnrollmentHash.
        if (SUCCEEDED(outcome.result)) {
            WINBIO_IDENTITY identity = m_enrollment->subject;
            std::vector<uint8_t> blob = payload;
            outcome.stage = "EngineAdapterCommitEnrollment";
            outcome.result =
                Call(outcome.stage,
                     Engine().CommitEnrollment(P(), &identity, m_enrollment->subFactor,
                                               blob.empty() ? nullptr : blob.data(), blob.size()));
        }
        if (SUCCEEDED(outcome.result)) {
            outcome.isNewTemplate = true;
            m_enrollment.reset();
        }
        // A failed commit leaves the enrollment to be committed again or discarded.
        outcome.enrollmentOpen = m_enrollment.has_value();
        return outcome;
    });
}

HRESULT ServiceUnit::EnrollDiscard() {
    return Operation<ResultOnly>([&]() {
               if (!m_enrollment) {
                   return ResultOnly{WINBIO_E_INVALID_DEVICE_STATE};
               }
               const HRESULT hr =
                   Call("EngineAdapterDiscardEnrollment", Engine().DiscardEnrollment(P()));
               AbortEnrollment();
               return ResultOnly{hr};
           })
        .result;
}

}  // namespace qorservice
