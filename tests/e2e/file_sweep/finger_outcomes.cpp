/*
 * Turns a flow's name into the fingers it touches and compares the reported result with what the
 * bench's simulated chip then identifies. Enrolled fingers are checked after success and failure
 * alike, deleted ones after success only. The first finger that contradicts the report ends the
 * check, and its failure message gains a note of which report was broken.
 */
#include "finger_outcomes.h"

#include <string>
#include <vector>

#include "finger_identification.h"
#include "sweep_adapters.h"

namespace filesweep {

namespace {

// The fingers a flow enrolls, and those it deletes.
struct FlowFingers {
    std::vector<uint32_t> enrolled;
    std::vector<uint32_t> deleted;
};

FlowFingers FingersOf(const std::string& flow) {
    if (flow == "CommitEnrollment") {
        return {{kCarolFinger}, {}};
    }
    if (flow == "DeleteRecord") {
        return {{}, {kAliceFinger}};
    }
    if (flow == "DeleteEverything" || flow == "EraseDatabase") {
        return {{}, {kAliceFinger, kBobFinger}};
    }
    // A flow not named above binds no finger, so its check succeeds without asking the chip.
    return {};
}

}  // namespace

::testing::AssertionResult FingersAsReported(const DatabaseFlow& flow, HRESULT result,
                                             Bench& bench) {
    const FlowFingers fingers = FingersOf(flow.name);
    const qorhost::AdapterTables tables = SweepAdapters().Tables();
    // SUCCEEDED accepts every non-negative HRESULT, so S_FALSE counts as done as well.
    const bool done = SUCCEEDED(result);
    for (const uint32_t finger : fingers.enrolled) {
        ::testing::AssertionResult check =
            done ? testsupport::FingerIdentifies(tables, bench.Sim(), finger)
                 : testsupport::FingerDoesNotIdentify(tables, bench.Sim(), finger);
        if (!check) {
            return check << " (enrollment " << (done ? "reported done" : "reported failed") << ")";
        }
    }
    // A deletion that failed may have failed after the chip's part (the save):
    // only one reported done is bound.
    for (const uint32_t finger : done ? fingers.deleted : std::vector<uint32_t>{}) {
        ::testing::AssertionResult check =
            testsupport::FingerDoesNotIdentify(tables, bench.Sim(), finger);
        if (!check) {
            return check << " (deletion reported done)";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace filesweep
