#include "service_enrollment.h"

namespace testsupport {

namespace {

// Every sample the chip asks for and as many refused ones again, so that a
// finger the chip keeps refusing still ends the enrollment.
constexpr unsigned kMaximumCaptures = 32;

}  // namespace

EnrollResult EnrollOnUnit(qorservice::ServiceUnit& unit, const WINBIO_IDENTITY& identity,
                          WINBIO_BIOMETRIC_SUBTYPE subFactor, qorservice::EnrollKind kind,
                          const std::vector<uint8_t>& payload,
                          const std::function<void()>& present) {
    const qorservice::EnrollBeginOutcome begun = unit.EnrollBegin(identity, subFactor, kind);
    if (FAILED(begun.result)) {
        return {begun.stage, begun.result};
    }
    for (unsigned capture = 1; capture <= kMaximumCaptures; ++capture) {
        present();
        const qorservice::EnrollCaptureOutcome sample = unit.EnrollCapture();
        if (sample.result == WINBIO_E_BAD_CAPTURE) {
            continue;  // the enrollment goes on: the finger again
        }
        if (FAILED(sample.result)) {
            return {sample.stage, sample.result};  // the unit aborted the enrollment
        }
        if (sample.result == S_OK) {
            const qorservice::EnrollCommitOutcome committed = unit.EnrollCommit(payload);
            if (committed.enrollmentOpen) {
                unit.EnrollDiscard();
            }
            return SUCCEEDED(committed.result) ? EnrollResult{}
                                               : EnrollResult{committed.stage, committed.result};
        }
    }
    unit.EnrollDiscard();
    return {"enrollment", WINBIO_E_BAD_CAPTURE};
}

}  // namespace testsupport
