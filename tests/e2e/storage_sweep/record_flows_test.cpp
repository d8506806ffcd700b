// A client's enrollment commit, template deletions, the enumeration and
// listing of records, and the storage's control unit, each run on a unit
// created with its session, with each driver request failed in turn. Delete
// ends with the mapped error when its chip table cannot be read or a deletion
// of one slot fails (a driver that does not know the request included: a
// template it leaves still identifies), and deletes one slot after another
// when the delete-all is refused; only a delete-all that the chip performed
// does without a table the driver does not know.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "database_consistency.h"
#include "sweep_fixture.h"
#include "test_identities.h"

namespace storagesweep {
namespace {

bool IsSid(const WINBIO_IDENTITY& identity, const WINBIO_IDENTITY& sid) {
    return identity.Type == WINBIO_ID_TYPE_SID &&
           identity.Value.AccountSid.Size == sid.Value.AccountSid.Size &&
           std::memcmp(identity.Value.AccountSid.Data, sid.Value.AccountSid.Data,
                       sid.Value.AccountSid.Size) == 0;
}

HRESULT Delete(SweepUnit& unit, const WINBIO_IDENTITY& identity,
               WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    return unit.Unit().DeleteTemplate(identity, subFactor);
}

// Delete reads the chip table for what it deletes and fails without it; a
// refused delete-all is taken over by single deletes from that table.
FailureRule DeleteRule(const qorsim::JournalEntry& request) {
    return StorageRule(request, DeletesEverySlot(request) ? OnFailure::GoesOn : OnFailure::Mapped);
}

using RecordFlowSweep = StorageSweep;

// User E's finger on sub-factor 1, which no one holds yet.
const WINBIO_IDENTITY kUserE = Sid(0xE5);
constexpr uint8_t kUserESubFactor = 1;
const std::vector<uint8_t> kPayload = {0xCA, 0xFE};

// A client's enrollment of E's finger on a started unit: begun, and every
// sample the engine wants taken, so that it waits for the commit.
HRESULT EnrollmentToCommit(SweepUnit& unit) {
    constexpr unsigned kMaximumSamples = 8;
    if (const HRESULT hr = unit.Start(); FAILED(hr)) {
        return hr;
    }
    const qorservice::EnrollBeginOutcome begun = unit.Unit().EnrollBegin(kUserE, kUserESubFactor);
    if (FAILED(begun.result)) {
        return begun.result;
    }
    for (unsigned sample = 1; sample <= kMaximumSamples; ++sample) {
        unit.Sim().Touch(FingerOf(kUserE, kUserESubFactor));
        const qorservice::EnrollCaptureOutcome captured = unit.Unit().EnrollCapture();
        if (captured.result != WINBIO_I_MORE_DATA) {
            return captured.result;  // S_OK once the engine has all it needs
        }
    }
    return E_UNEXPECTED;
}

bool ChipHoldsUserE(SweepUnit& unit) {
    const std::vector<qorsim::TemplateSlot> chip = unit.Sim().Templates();
    return std::any_of(chip.begin(), chip.end(), [](const qorsim::TemplateSlot& slot) {
        return slot.inUse && slot.finger == FingerOf(kUserE, kUserESubFactor);
    });
}

// The commit's requests: the chip's duplicate check, the engine's scan of the
// template table for the same identity and finger (with host UUIDs, and this
// host's UUID to tell its own entries), and the chip's commit; the storage's AddRecord that
// follows writes the file alone. Every failure ends the commit with the
// mapped error; so does an answer short of the duplicate check's or of the
// UUID, while a short table is scanned as far as it came back.
FailureRule CommitRule(const qorsim::JournalEntry& request) {
    return {OnFailure::Mapped, request.code != IOCTL_VENDOR_GETFWTEMPLATE};
}

// The service calls AddRecord only from the engine's commit: the enrollment's
// commit is the flow. A failed commit leaves no template on the chip without
// its record, and can be committed again.
TEST_P(RecordFlowSweep, Add) {
    Flow flow;
    flow.name = "add";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.prepare = EnrollmentToCommit;
    flow.run = [](SweepUnit& unit) { return unit.Unit().EnrollCommit(kPayload).result; };
    // The duplicate check, the table, the host UUID where the table has them, the commit.
    flow.cleanRequests = Kind() == ChipKind::HostUuids ? 4 : 3;
    flow.onFailure = CommitRule;
    flow.afterRun = [](SweepUnit& unit, HRESULT result) {
        EXPECT_TRUE(testsupport::DatabaseConsistent(unit.DatabaseFile(), unit.Sim()));
        if (FAILED(result)) {
            EXPECT_FALSE(ChipHoldsUserE(unit)) << "a failed commit left its template";
            const qorservice::EnrollCommitOutcome again = unit.Unit().EnrollCommit(kPayload);
            EXPECT_EQ(Hex(again.result), Hex(S_OK))
                << "the commit again stopped at " << again.stage;
            EXPECT_TRUE(testsupport::DatabaseConsistent(unit.DatabaseFile(), unit.Sim()));
        }
        EXPECT_TRUE(ChipHoldsUserE(unit));
    };
    flow.kept = TemplatesAt(flow.state, {kUserAOn2, kUserAOn3, kUserBOn2, kOtherHostsSlot});
    Run(flow);
}

// User A on every finger: both of A's records and templates go, B's stay.
TEST_P(RecordFlowSweep, DeleteAnIdentity) {
    Flow flow;
    flow.name = "delete an identity";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.prepare = StartedUnit;
    flow.run = [](SweepUnit& unit) { return Delete(unit, kUserA, WINBIO_SUBTYPE_ANY); };
    flow.cleanRequests = 3;
    flow.onFailure = DeleteRule;
    flow.kept = TemplatesAt(flow.state, {kUserBOn2, kOtherHostsSlot});
    Run(flow);
}

TEST_P(RecordFlowSweep, DeleteEverything) {
    Flow flow;
    flow.name = "delete everything";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.prepare = StartedUnit;
    flow.run = [](SweepUnit& unit) {
        return Delete(unit, testsupport::WildcardIdentity(), WINBIO_SUBTYPE_ANY);
    };
    // The table, then this host's three slots, or one delete of every slot.
    flow.cleanRequests = Kind() == ChipKind::HostUuids ? 4 : 2;
    if (Kind() == ChipKind::HostUuids) {
        flow.onFailure = DeleteRule;
    } else {
        flow.onFailure = [](const qorsim::JournalEntry& request) {
            return request.code == IOCTL_VENDOR_GETFWTEMPLATE
                       ? StorageRule(request, OnFailure::GoesOnWhenNotSupported)
                       : DeleteRule(request);
        };
    }
    if (Kind() == ChipKind::HostUuids) {
        flow.kept = TemplatesAt(flow.state, {kOtherHostsSlot});
    }
    Run(flow);
}

// Whether `records` are exactly `expected` (identity and finger), in order.
bool RecordsAre(const std::vector<qorservice::StoredRecord>& records,
                const std::vector<std::pair<WINBIO_IDENTITY, uint8_t>>& expected) {
    if (records.size() != expected.size()) {
        return false;
    }
    for (size_t n = 0; n < records.size(); ++n) {
        if (!IsSid(records[n].identity, expected[n].first) ||
            records[n].subFactor != expected[n].second) {
            return false;
        }
    }
    return true;
}

// A client's enumeration of user A's enrollments (QueryBySubject on any
// finger and the cursor) gives both of A's records, and the listing of every
// record (QueryByContent and the cursor) each record of the file, in file
// order. Neither reaches the driver: the storage asks the sensor's mode only
// for a SID on one sub-factor, which no client operation queries, and the
// cursor and the query by content read the file alone.
TEST_P(RecordFlowSweep, QueriesAndCursor) {
    Flow flow;
    flow.name = "queries and cursor";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.prepare = StartedUnit;
    std::vector<std::pair<WINBIO_IDENTITY, uint8_t>> every = {
        {kUserA, 2}, {kUserA, 3}, {kUserB, 2}};
    if (Kind() == ChipKind::NoHostUuids) {
        every.push_back({kOtherHostsUser, 5});
    }
    flow.run = [every](SweepUnit& unit) {
        const qorservice::RecordsOutcome enrolled = unit.Unit().EnumerateEnrollments(kUserA);
        if (FAILED(enrolled.result)) {
            return enrolled.result;
        }
        if (!RecordsAre(enrolled.records, {{kUserA, 2}, {kUserA, 3}})) {
            return E_UNEXPECTED;
        }
        const qorservice::RecordsOutcome listed = unit.Unit().ListRecords();
        if (FAILED(listed.result)) {
            return listed.result;
        }
        return RecordsAre(listed.records, every) ? S_OK : E_UNEXPECTED;
    };
    flow.cleanRequests = 0;
    flow.kept = TemplatesAt(flow.state, {kUserAOn2, kUserAOn3, kUserBOn2, kOtherHostsSlot});
    Run(flow);
}

// A client's control request to the storage, for each of the four codes the
// storage accepts: the plain one takes it without asking the driver and
// answers nothing; the storage has no privileged requests and refuses every
// one as not implemented. Neither reaches the driver.
TEST_P(RecordFlowSweep, ControlUnit) {
    Flow flow;
    flow.name = "control unit";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.prepare = StartedUnit;
    flow.run = [](SweepUnit& unit) {
        for (ULONG code : {IOCTL_VENDOR_DELETERECORD, IOCTL_VENDOR_GETFWTEMPLATE,
                           IOCTL_VENDOR_GETENROLLNUM, IOCTL_VENDOR_GETHOSTUUID}) {
            for (bool privileged : {false, true}) {
                const qorservice::ControlOutcome outcome = unit.Unit().ControlUnit(
                    qorservice::Component::Storage, privileged, code, {0}, 64);
                if (outcome.result != (privileged ? E_NOTIMPL : S_OK) ||
                    !outcome.received.empty() || outcome.operationStatus != 0) {
                    return E_UNEXPECTED;
                }
            }
        }
        return S_OK;
    };
    flow.cleanRequests = 0;
    flow.kept = TemplatesAt(flow.state, {kUserAOn2, kUserAOn3, kUserBOn2, kOtherHostsSlot});
    Run(flow);
}

INSTANTIATE_TEST_SUITE_P(ChipKinds, RecordFlowSweep,
                         ::testing::Values(ChipKind::HostUuids, ChipKind::NoHostUuids),
                         ChipKindName);

}  // namespace
}  // namespace storagesweep
