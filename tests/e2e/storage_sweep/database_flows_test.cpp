// A unit's creation without a database file and with one, and the
// administrator's erase, with each driver request failed in turn. The
// creation's Attach requests fail it with the mapped error, but for the
// enrollment parameters of a driver that does not know them. A failed chip
// table or deletion ends create and erase with the mapped driver error, a
// delete of every slot that the driver refuses does not (it may not support
// it); open goes on without a table it cannot read, and a deletion that fails
// during reconciliation ends it, and the creation, with the mapped error.
#include <algorithm>
#include <string>
#include <vector>

#include "sweep_fixture.h"

namespace storagesweep {
namespace {

// The creation's requests before the database's: the enrollment parameters,
// asked by the engine's Attach and then by the storage's, where only a driver
// that does not know the request leaves the defaults; the storage's host
// UUID, which it cannot do without. Neither answer is taken in part.
FailureRule AttachRule(const qorsim::JournalEntry& request) {
    return {request.code == IOCTL_VENDOR_GETENROLLNUM ? OnFailure::GoesOnWhenNotSupported
                                                      : OnFailure::Mapped,
            true};
}

bool IsAttachRequest(const qorsim::JournalEntry& request) {
    return request.code == IOCTL_VENDOR_GETENROLLNUM || request.code == IOCTL_VENDOR_GETHOSTUUID;
}

// Create and erase delete this host's templates the same way.
FailureRule HostDeletionRule(const qorsim::JournalEntry& request) {
    return StorageRule(request, DeletesEverySlot(request) ? OnFailure::GoesOn : OnFailure::Mapped);
}

// The creation's call of `slot`, if it got that far.
std::vector<SlotCall>::const_iterator CallOf(const std::vector<SlotCall>& calls,
                                             const std::string& slot) {
    return std::find_if(calls.begin(), calls.end(),
                        [&](const SlotCall& call) { return call.slot == slot; });
}

using DatabaseFlowSweep = StorageSweep;

// The service opens first: with no file the open answers that it finds none
// without asking the driver, and the create that follows makes the file and
// deletes this host's templates, which have no records.
TEST_P(DatabaseFlowSweep, Create) {
    Flow flow;
    flow.name = "create";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.state.records.reset();
    flow.run = CreatedUnit;
    // The parameters for the engine's and the storage's Attach (and the host
    // UUID for the storage's); then the create's table and this host's three
    // slots one by one, or with 35-byte entries one delete of every slot.
    flow.cleanRequests = Kind() == ChipKind::HostUuids ? 7 : 3;
    const bool hostUuids = Kind() == ChipKind::HostUuids;
    flow.onFailureAt = [hostUuids](const qorsim::JournalEntry& request, uint32_t n) {
        // The storage's parameters come second, after the engine's. On a chip
        // with host UUIDs a driver that does not know them leaves the storage
        // a layout the chip's table does not read in: the create deletes
        // nothing there (another host's template would go too) and fails.
        if (hostUuids && n == 2) {
            return FailureRule{OnFailure::Mapped, true};
        }
        return IsAttachRequest(request) ? AttachRule(request) : HostDeletionRule(request);
    };
    flow.afterRun = [](SweepUnit& unit, HRESULT result) {
        const std::vector<SlotCall> calls = unit.Calls();
        const auto open = CallOf(calls, "StorageAdapterOpenDatabase");
        if (open == calls.end()) {
            EXPECT_TRUE(FAILED(result)) << "a creation without an open";
            return;
        }
        EXPECT_EQ(Hex(open->result), Hex(WINBIO_E_DATABASE_CANT_FIND));
        EXPECT_EQ(open->requests, std::prev(open)->requests) << "the open asked the driver";
        ASSERT_NE(std::next(open), calls.end());
        EXPECT_EQ(std::next(open)->slot, "StorageAdapterCreateDatabase");
    };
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
    flow.run = CreatedUnit;
    // The Attach requests as for create; then the table and the two deletions.
    flow.cleanRequests = Kind() == ChipKind::HostUuids ? 6 : 5;
    flow.onFailure = [](const qorsim::JournalEntry& request) {
        if (IsAttachRequest(request)) {
            return AttachRule(request);
        }
        return StorageRule(request, request.code == IOCTL_VENDOR_GETFWTEMPLATE ? OnFailure::GoesOn
                                                                               : OnFailure::Mapped);
    };
    // A file that opened is never made anew.
    flow.afterRun = [](SweepUnit& unit, HRESULT result) {
        const std::vector<SlotCall> calls = unit.Calls();
        if (SUCCEEDED(result)) {
            EXPECT_NE(CallOf(calls, "StorageAdapterOpenDatabase"), calls.end());
            EXPECT_EQ(CallOf(calls, "StorageAdapterCreateDatabase"), calls.end());
        }
    };
    flow.kept = TemplatesAt(flow.state, {kUserAOn2, kUserAOn3, kUserBOn2, kOtherHostsSlot});
    Run(flow);
}

// The administrator's erase on a unit the service has created, whose storage
// keeps the database's id from the open.
TEST_P(DatabaseFlowSweep, Erase) {
    Flow flow;
    flow.name = "erase";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.prepare = StartedUnit;
    flow.run = [](SweepUnit& unit) { return unit.Unit().EraseDatabase(); };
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
