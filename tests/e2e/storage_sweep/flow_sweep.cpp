/*
 * Runs a flow once without a fault to record its driver requests, then once more for each fault of
 * each recorded request. The clean journal drives the sweep: its entries choose the faults, name
 * the runs and confirm that a fault hit the request it was meant for. Every run builds its own
 * unit from the flow's state, and one that reaches its end is checked for a working reopen and for
 * a file and chip that agree.
 */
#include "flow_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "database_consistency.h"

namespace storagesweep {

namespace {

// After the flow: its own checks, then the next open succeeds, the file and
// the chip agree, and the templates the flow must not touch are still on the chip.
void CheckAfterRun(SweepUnit& unit, const Flow& flow, HRESULT result) {
    // The flow's own checks come before the reopen, so they see the unit as the flow left it.
    if (flow.afterRun) {
        flow.afterRun(unit, result);
    }
    const HRESULT reopened = unit.Reopen();
    ASSERT_EQ(Hex(reopened), Hex(S_OK)) << "the next open stopped at " << unit.FailedSlot();
    EXPECT_TRUE(testsupport::DatabaseConsistent(unit.DatabaseFile(), unit.Sim()));
    const std::vector<qorsim::TemplateSlot> chip = unit.Sim().Templates();
    for (const auto& [slot, entry] : flow.kept) {
        EXPECT_EQ(chip.at(slot), entry) << "chip slot " << slot << " changed";
    }
}

std::vector<qorsim::JournalEntry> CleanRun(const qorhost::LoadedAdapters& adapters,
                                           const std::filesystem::path& folder, const Flow& flow) {
    SCOPED_TRACE("without a fault");
    SweepUnit unit(adapters, folder, flow.chipKind, flow.state);
    if (flow.prepare) {
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value; the run goes on after a failed preparation.
        EXPECT_EQ(Hex(flow.prepare(unit)), Hex(S_OK)) << unit.FailedSlot();
    }
    // Drops the requests of the preparation, so that journal entry 0 is the flow's request 1.
    unit.Sim().ClearJournal();
    EXPECT_EQ(Hex(flow.run(unit)), Hex(flow.cleanResult)) << unit.FailedSlot();
    // Copied before CheckAfterRun, whose reopen must not add requests to the flow's count.
    const std::vector<qorsim::JournalEntry> journal = unit.Sim().Journal();
    EXPECT_EQ(journal.size(), flow.cleanRequests);
    CheckAfterRun(unit, flow, flow.cleanResult);
    return journal;
}

// One run with `fault` armed for request `n`, which the clean run saw as `request`.
void RunWithFault(const qorhost::LoadedAdapters& adapters, const std::filesystem::path& folder,
                  const Flow& flow, uint32_t n, const qorsim::JournalEntry& request,
                  const DriverFault& fault) {
    SCOPED_TRACE("request " + std::to_string(n) + " (" + RequestName(request) + "), " +
                 fault.Name());
    SweepUnit unit(adapters, folder, flow.chipKind, flow.state);
    if (flow.prepare) {
        ASSERT_EQ(Hex(flow.prepare(unit)), Hex(S_OK)) << unit.FailedSlot();
    }
    unit.Sim().ClearJournal();
    // Armed only after the preparation, because n counts from this call; armed earlier, the fault
    // could hit one of the preparation's requests.
    fault.Arm(unit.Sim(), n);
    const HRESULT result = flow.run(unit);
    const std::vector<qorsim::JournalEntry> sent = unit.Sim().Journal();
    // The same requests up to the failed one, so the fault hit the request named.
    ASSERT_GE(sent.size(), n);
    EXPECT_EQ(sent[n - 1].code, request.code);
    EXPECT_EQ(sent[n - 1].input, request.input);
    // A rule by position wins over the rule by request. The create flow needs it, as the same
    // request code comes twice there with different outcomes.
    const FailureRule rule =
        flow.onFailureAt ? flow.onFailureAt(request, n) : flow.onFailure(request);
    const HRESULT expected = ExpectedResult(rule, fault, flow.cleanResult);
    EXPECT_EQ(Hex(result), Hex(expected)) << unit.FailedSlot();
    CheckAfterRun(unit, flow, result);
}

}  // namespace

// The entries are copied from the state before the flow runs, so they can be compared with the
// chip afterwards. A slot the state does not have makes at() throw.
std::map<size_t, qorsim::TemplateSlot> TemplatesAt(const UnitState& state,
                                                   const std::vector<size_t>& slots) {
    std::map<size_t, qorsim::TemplateSlot> templates;
    for (size_t slot : slots) {
        templates[slot] = state.chip.at(slot);
    }
    return templates;
}

SweepCounts Sweep(const qorhost::LoadedAdapters& adapters, const std::filesystem::path& folder,
                  const Flow& flow) {
    const std::string name = flow.name + " (" + NameOf(flow.chipKind) + ")";
    SCOPED_TRACE(name);
    const std::vector<qorsim::JournalEntry> journal = CleanRun(adapters, folder, flow);
    SweepCounts counts{journal.size(), 0};
    // RunWithFault calls one of the two rules, so a flow with neither is reported here and not
    // swept. A flow that sends no request needs none.
    if (!journal.empty() && !flow.onFailure && !flow.onFailureAt) {
        ADD_FAILURE() << "a flow that reaches the driver needs its failure rule";
        return counts;
    }

    // Requests are numbered from 1, as Arm expects, and the journal from 0. Two requests with
    // 4-byte answers and one without output make 8 + 8 + 6 = 22 runs.
    for (uint32_t n = 1; n <= journal.size(); ++n) {
        for (const DriverFault& fault : FaultsFor(journal[n - 1])) {
            RunWithFault(adapters, folder, flow, n, journal[n - 1], fault);
            ++counts.runs;
        }
    }
    std::printf("[ sweep    ] storage %s: %zu requests, %zu runs\n", name.c_str(), counts.requests,
                counts.runs);
    ::testing::Test::RecordProperty("requests", static_cast<int>(counts.requests));
    ::testing::Test::RecordProperty("runs", static_cast<int>(counts.runs));
    return counts;
}

}  // namespace storagesweep
