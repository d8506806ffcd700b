// Create, open with reconciliation, and erase, with each driver request failed
// in turn: a failed chip table or deletion ends create and erase with the
// mapped driver error, a delete of every slot that the driver refuses does not
// (it may not support it), open goes on without a table it cannot read, and a
// deletion that fails during reconciliation ends open with the mapped error.
#include "sweep_fixture.h"

namespace storagesweep {
namespace {

// Create and erase delete this host's templates the same way.
OnFailure HostDeletionRule(const qorsim::JournalEntry& request) {
    return DeletesEverySlot(request) ? OnFailure::GoesOn : OnFailure::Mapped;
}

using DatabaseFlowSweep = StorageSweep;

TEST_P(DatabaseFlowSweep, Create) {
    Flow flow;
    flow.name = "create";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.state.records.reset();
    flow.run = [](SweepUnit& unit) {
        return qorhost::CreateDatabase(unit.Unit(), unit.Database());
    };
    // With host UUIDs: the table, then this host's three slots one by one.
    flow.cleanRequests = Kind() == ChipKind::HostUuids ? 4 : 1;
    flow.onFailure = HostDeletionRule;
    if (Kind() == ChipKind::HostUuids) {
        flow.kept = TemplatesAt(flow.state, {kOtherHostsSlot});
    }
    Run(flow);
}

// The chip holds two templates of this host that the file has no record of,
// and the file a record whose template is gone: open deletes both templates
// and clears the record.
TEST_P(DatabaseFlowSweep, OpenWithReconciliation) {
    Flow flow;
    flow.name = "open with reconciliation";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.state.chip[3] = TemplateOf(Sid(0xC3), 1);
    flow.state.chip[7] = TemplateOf(Sid(0xD4), 4);
    (*flow.state.records)[8] = RecordOf(Sid(0xF8), 2);
    flow.run = OpenTheDatabase;
    flow.cleanRequests = 3;
    flow.onFailure = [](const qorsim::JournalEntry& request) {
        return request.code == IOCTL_VENDOR_GETFWTEMPLATE ? OnFailure::GoesOn : OnFailure::Mapped;
    };
    flow.kept = TemplatesAt(flow.state, {kUserAOn2, kUserAOn3, kUserBOn2, kOtherHostsSlot});
    Run(flow);
}

// As the service erases: CreateDatabase, which finds the file, then EraseDatabase.
TEST_P(DatabaseFlowSweep, Erase) {
    Flow flow;
    flow.name = "erase";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.run = [](SweepUnit& unit) { return qorhost::EraseDatabase(unit.Unit(), unit.Database()); };
    flow.cleanRequests = Kind() == ChipKind::HostUuids ? 4 : 1;
    flow.onFailure = HostDeletionRule;
    if (Kind() == ChipKind::HostUuids) {
        flow.kept = TemplatesAt(flow.state, {kOtherHostsSlot});
    }
    Run(flow);
}

INSTANTIATE_TEST_SUITE_P(ChipKinds, DatabaseFlowSweep,
                         ::testing::Values(ChipKind::HostUuids, ChipKind::NoHostUuids),
                         ChipKindName);

}  // namespace
}  // namespace storagesweep
