// Every driver request of the service's sensor and engine flows failed in turn
// with each error class (at once, and after pending where the request is
// overlapped), and answered short: the service sees the result the adapters'
// rules give for that request, its next operation on the unit works and Detach
// returns, and after a restart the database file and the chip agree, the
// fingers enrolled before the run still on both.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "expected_outcomes.h"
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

class DriverSweep : public ::testing::TestWithParam<Flow> {
  protected:
    void SetUp() override { ASSERT_TRUE(m_bench.Prepare()); }

    // A fresh unit in the starting state, attached when the flow needs it, the
    // journal cleared so that the flow's requests count from 1.
    void FreshUnit() {
        ASSERT_TRUE(m_bench.Reset());
        if (StartsAttached(GetParam())) {
            const Outcome started = m_bench.Start();
            ASSERT_EQ(started.result, S_OK) << started.stage;
        }
        m_bench.Sim().ClearJournal();
    }

    SweepBench m_bench;
};

TEST_P(DriverSweep, EveryRequestFailedInTurn) {
    const Flow flow = GetParam();
    ASSERT_NO_FATAL_FAILURE(FreshUnit());
    const FlowRun clean = RunFlow(flow, m_bench);
    ASSERT_EQ(clean.outcome, Outcome{}) << clean.outcome.stage << " " << Hex(clean.outcome.result);
    const std::vector<qorsim::JournalEntry> requests = m_bench.Sim().Journal();
    ASSERT_FALSE(requests.empty());
    std::vector<DWORD> codes;
    for (const auto& request : requests) {
        codes.push_back(request.code);
    }

    size_t runs = 0;
    for (size_t n = 1; n <= requests.size(); ++n) {
        for (const Fault& fault : FaultsFor(requests[n - 1])) {
            const std::string trace = std::string(FlowName(flow)) + ": request " +
                                      std::to_string(n) + " (" + RequestName(codes[n - 1]) + "), " +
                                      fault.Name();
            SCOPED_TRACE(trace);
            ASSERT_NO_FATAL_FAILURE(FreshUnit());
            // A request that waits for a completion the driver never delivers
            // hangs here: the limit turns that into a failure.
            FinishesWithin(std::chrono::seconds(60), trace.c_str(), [&] {
                SCOPED_TRACE(trace);  // this thread's failures name the run too
                Arm(m_bench.Sim(), static_cast<uint32_t>(n), requests[n - 1], fault);
                const FlowRun run = RunFlow(flow, m_bench);

                const Outcome expected = ExpectedOutcome(flow, codes, n, fault);
                EXPECT_EQ(run.outcome.stage, expected.stage);
                EXPECT_EQ(Hex(run.outcome.result), Hex(expected.result));
                if (flow == Flow::ControlUnits && fault.kind == Fault::Kind::Error) {
                    // The client learns the driver's own status too.
                    EXPECT_EQ(run.operationStatus, fault.error);
                }
                // The sensor is free again and the unit still works; then it detaches.
                if (StartsAttached(flow) || run.outcome.result == S_OK) {
                    const Outcome next = m_bench.NextOperation();
                    EXPECT_EQ(next, Outcome{}) << "the next operation stopped at " << next.stage
                                               << " with " << Hex(next.result);
                }
                m_bench.Stop();
            });
            ++runs;
            EXPECT_TRUE(m_bench.ConsistentAfterRestart());
            // No failure of any request may cost a finger enrolled before it.
            EXPECT_TRUE(m_bench.StartingFingerKept());
        }
    }
    RecordProperty("requests", static_cast<int>(requests.size()));
    RecordProperty("runs", static_cast<int>(runs));
    std::printf("driver sweep: %s: %zu requests, %zu runs (request x fault class)\n",
                FlowName(flow), requests.size(), runs);
}

INSTANTIATE_TEST_SUITE_P(Flows, DriverSweep,
                         ::testing::Values(Flow::Attach, Flow::CaptureIdentify, Flow::CaptureVerify,
                                           Flow::PlainEnrollment, Flow::AuthenticatedEnrollment,
                                           Flow::ControlUnits),
                         [](const ::testing::TestParamInfo<Flow>& info) {
                             std::string name = FlowName(info.param);
                             for (char& c : name) {
                                 if (c == ' ') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
}  // namespace driversweep
