#include "flow_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "database_consistency.h"
#include "foundation/ioctl_codes.h"

namespace storagesweep {

namespace {

// The template table is the one answer with a minimum: a shorter one is no
// table, and is handled as that request's failure.
bool HasMinimumAnswer(const qorsim::JournalEntry& request) {
    return request.code == IOCTL_VENDOR_GETFWTEMPLATE;
}

// After the flow: the next open succeeds, the file and the chip agree, and the
// templates the flow must not touch are still on the chip.
void CheckAfterNextOpen(SweepUnit& unit, const Flow& flow) {
    ASSERT_EQ(unit.Reopen(), S_OK);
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
    EXPECT_EQ(unit.Opened(), S_OK);
    if (flow.prepare) {
        EXPECT_EQ(flow.prepare(unit), S_OK);
    }
    unit.Sim().ClearJournal();
    EXPECT_EQ(flow.run(unit), flow.cleanResult);
    const std::vector<qorsim::JournalEntry> journal = unit.Sim().Journal();
    EXPECT_EQ(journal.size(), flow.cleanRequests);
    CheckAfterNextOpen(unit, flow);
    return journal;
}

// One run with `fault` armed for request `n`, which the clean run saw as `request`.
void RunWithFault(const qorhost::LoadedAdapters& adapters, const std::filesystem::path& folder,
                  const Flow& flow, uint32_t n, const qorsim::JournalEntry& request,
                  const DriverFault& fault) {
    SCOPED_TRACE("request " + std::to_string(n) + " (" + RequestName(request) + "), " +
                 fault.Name());
    SweepUnit unit(adapters, folder, flow.chipKind, flow.state);
    ASSERT_EQ(unit.Opened(), S_OK);
    if (flow.prepare) {
        ASSERT_EQ(flow.prepare(unit), S_OK);
    }
    unit.Sim().ClearJournal();
    fault.Arm(unit.Sim(), n);
    const HRESULT result = flow.run(unit);
    const std::vector<qorsim::JournalEntry> sent = unit.Sim().Journal();
    // The same requests up to the failed one, so the fault hit the request named.
    ASSERT_GE(sent.size(), n);
    EXPECT_EQ(sent[n - 1].code, request.code);
    EXPECT_EQ(sent[n - 1].input, request.input);
    const HRESULT expected =
        ExpectedResult(flow.onFailure(request), fault, HasMinimumAnswer(request), flow.cleanResult);
    EXPECT_EQ(result, expected) << std::hex << "got 0x" << result << ", expected 0x" << expected;
    CheckAfterNextOpen(unit, flow);
}

}  // namespace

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
