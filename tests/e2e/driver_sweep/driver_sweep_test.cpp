// Every driver request of the service's sensor, engine and deletion flows
// failed in turn with each error class (at once, and after pending where the
// request is overlapped; for the deletions also as a request the driver does
// not know), and answered short, on chips with and without host
// UUIDs: the service sees the result the adapters' rules give for that
// request; a finger whose enrollment was reported failed, or whose deletion was
// reported done, does not identify; the unit's next operation works and its
// teardown returns; and after a restart the database file and the chip agree, the
// fingers enrolled before the run (and not deleted by it) still on both.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "deletion_outcomes.h"
#include "expected_outcomes.h"
#include "finger_invariants.h"
#include "finishes_within.h"
#include "sweep_bench.h"
#include "sweep_faults.h"
#include "sweep_flows.h"

namespace driversweep {
namespace {

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// A flow on a chip whose table carries host UUIDs, or not.
using SweepCase = std::tuple<Flow, bool>;

class DriverSweep : public ::testing::TestWithParam<SweepCase> {
  protected:
    void SetUp() override { ASSERT_TRUE(m_bench.Prepare()); }

    // A fresh unit in the starting state, attached when the flow needs it, the
    // journal cleared so that the flow's requests count from 1.
    void FreshUnit() {
        ASSERT_TRUE(m_bench.Reset());
        if (StartsAttached(std::get<0>(GetParam()))) {
            const Outcome started = m_bench.Start();
            ASSERT_EQ(started.result, S_OK) << started.stage;
        }
        m_bench.Sim().ClearJournal();
    }

    SweepBench m_bench{std::get<1>(GetParam())};
};

TEST_P(DriverSweep, EveryRequestFailedInTurn) {
    const Flow flow = std::get<0>(GetParam());
    ASSERT_NO_FATAL_FAILURE(FreshUnit());
    const FlowRun clean = RunFlow(flow, m_bench);
    ASSERT_EQ(clean.outcome, Outcome{}) << clean.outcome.stage << " " << Hex(clean.outcome.result);
    const std::vector<qorsim::JournalEntry> requests = m_bench.Sim().Journal();
    ASSERT_FALSE(requests.empty());
    std::vector<DWORD> codes;
    for (const auto& request : requests) {
        codes.push_back(request.code);
    }
    EXPECT_TRUE(FingersAsReported(flow, clean.outcome, m_bench));

    size_t runs = 0;
    for (size_t n = 1; n <= requests.size(); ++n) {
        for (const Fault& fault : FaultsFor(requests[n - 1], IsDeletion(flow))) {
            const std::string trace = std::string(FlowName(flow)) + ": request " +
                                      std::to_string(n) + " (" + RequestName(codes[n - 1]) + "), " +
                                      fault.Name();
            SCOPED_TRACE(trace);
            ASSERT_NO_FATAL_FAILURE(FreshUnit());
            // A request that waits for a completion the driver never delivers
            // hangs here: the limit turns that into a failure.
            Outcome outcome;
            FinishesWithin(std::chrono::seconds(60), trace.c_str(), [&] {
                SCOPED_TRACE(trace);  // this thread's failures name the run too
                Arm(m_bench.Sim(), static_cast<uint32_t>(n), requests[n - 1], fault);
                const FlowRun run = RunFlow(flow, m_bench);

                const Outcome expected =
                    IsDeletion(flow) ? ExpectedDeletionOutcome(flow, std::get<1>(GetParam()),
                                                               requests[n - 1], fault)
                                     : ExpectedOutcome(flow, codes, n, fault);
                EXPECT_EQ(run.outcome.stage, expected.stage);
                EXPECT_EQ(Hex(run.outcome.result), Hex(expected.result));
                if (flow == Flow::ControlUnits && fault.kind == Fault::Kind::Error) {
                    // The client learns the driver's own status too.
                    EXPECT_EQ(run.operationStatus, fault.error);
                }
                // Before the restart, whose reconciliation would hide a template
                // that the run left without a record.
                EXPECT_TRUE(FingersAsReported(flow, run.outcome, m_bench));
                // The sensor is free again and the unit still works; then it is torn down.
                if (StartsAttached(flow) || run.outcome.result == S_OK) {
                    const Outcome next = m_bench.NextOperation(m_bench.StartingFingerKept());
                    EXPECT_EQ(next, Outcome{}) << "the next operation stopped at " << next.stage
                                               << " with " << Hex(next.result);
                }
                m_bench.Stop();
                outcome = run.outcome;
            });
            ++runs;
            EXPECT_TRUE(m_bench.ConsistentAfterRestart());
            // No failure of any request may cost a finger enrolled before it.
            if (!IsDeletion(flow) || FAILED(outcome.result)) {
                EXPECT_TRUE(m_bench.StartingFingerKept());
            }
        }
    }
    RecordProperty("requests", static_cast<int>(requests.size()));
    RecordProperty("runs", static_cast<int>(runs));
    std::printf("driver sweep: %s, %s: %zu requests, %zu runs (request x fault class)\n",
                FlowName(flow), std::get<1>(GetParam()) ? "host UUIDs" : "plain", requests.size(),
                runs);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, DriverSweep,
    ::testing::Combine(::testing::Values(Flow::Attach, Flow::CaptureIdentify, Flow::CaptureVerify,
                                         Flow::PlainEnrollment, Flow::AuthenticatedEnrollment,
                                         Flow::ControlUnits, Flow::Deletion,
                                         Flow::DeleteEverything),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<SweepCase>& info) {
        std::string name = FlowName(std::get<0>(info.param));
        for (char& c : name) {
            if (c == ' ') {
                c = '_';
            }
        }
        return name + (std::get<1>(info.param) ? "_host_uuids" : "_plain");
    });

}  // namespace
}  // namespace driversweep
