/*
 * Turns the outcome a run reported into a question for the chip: whether the finger that the flow
 * enrolls or deletes is recognised now.
 */
#include "finger_invariants.h"

#include "deletion_outcomes.h"
#include "finger_identification.h"

namespace driversweep {

::testing::AssertionResult FingersAsReported(Flow flow, const Outcome& outcome, SweepBench& bench) {
    const bool done = SUCCEEDED(outcome.result);
    if (flow == Flow::PlainEnrollment || flow == Flow::AuthenticatedEnrollment) {
        // The new finger was enrolled nowhere before the run.
        return done ? testsupport::FingerIdentifies(bench.Tables(), bench.Sim(), kNewFinger)
                    : testsupport::FingerDoesNotIdentify(bench.Tables(), bench.Sim(), kNewFinger);
    }
    // The roles are reversed here: success means the starting finger must be gone, while failure
    // means it must still match.
    if (IsDeletion(flow)) {
        return done ? testsupport::FingerDoesNotIdentify(bench.Tables(), bench.Sim(),
                                                         kEnrolledFinger)
                    : testsupport::FingerIdentifies(bench.Tables(), bench.Sim(), kEnrolledFinger);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace driversweep
