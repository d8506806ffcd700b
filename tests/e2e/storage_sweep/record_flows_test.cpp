// Add, delete, the queries with the record cursor, and the control unit, with
// each driver request failed in turn. Add and the control unit send nothing to
// the driver; delete ends with the mapped error when its chip table cannot be
// read or a deletion of one slot fails (a driver that does not know the
// request included: a template it leaves still identifies), and deletes one
// slot after another when the delete-all is refused; only a delete-all that
// the chip performed does without a table the driver does not know. The
// queries go on with the last known sensor mode when the driver does not
// answer it.
#include <cstring>

#include "sweep_fixture.h"

namespace storagesweep {
namespace {

WINBIO_IDENTITY Wildcard() {
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_WILDCARD;
    identity.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
    return identity;
}

HRESULT Delete(SweepUnit& unit, const WINBIO_IDENTITY& identity, uint8_t subFactor) {
    return qorhost::DeleteRecord(unit.Unit(), identity, subFactor);
}

// Delete reads the chip table for what it deletes and fails without it; a
// refused delete-all is taken over by single deletes from that table.
OnFailure DeleteRule(const qorsim::JournalEntry& request) {
    return DeletesEverySlot(request) ? OnFailure::GoesOn : OnFailure::Mapped;
}

using RecordFlowSweep = StorageSweep;

// The database is open and the engine's commit has just stored user E's
// template on the chip; AddRecord, as the commit calls it, writes the record.
TEST_P(RecordFlowSweep, Add) {
    Flow flow;
    flow.name = "add";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    const qorsim::TemplateSlot committed = TemplateOf(Sid(0xE5), 1);
    flow.prepare = [committed](SweepUnit& unit) {
        const HRESULT hr = OpenTheDatabase(unit);
        return SUCCEEDED(hr) ? HRESULT_FROM_WIN32(unit.Sim().SeedTemplate(3, committed)) : hr;
    };
    flow.run = [](SweepUnit& unit) {
        WINBIO_IDENTITY identity = Sid(0xE5);
        uint8_t payload[4] = {1, 2, 3, 4};
        WINBIO_STORAGE_RECORD record = {};
        record.Identity = &identity;
        record.SubFactor = 1;
        record.PayloadBlob = payload;
        record.PayloadBlobSize = sizeof(payload);
        WINBIO_PIPELINE* pipeline = unit.Unit().Pipeline();
        return pipeline->StorageInterface->AddRecord(pipeline, &record);
    };
    flow.cleanRequests = 0;
    flow.onFailure = [](const qorsim::JournalEntry&) { return OnFailure::Mapped; };
    flow.kept = TemplatesAt(flow.state, {kUserAOn2, kUserAOn3, kUserBOn2, kOtherHostsSlot});
    flow.kept[3] = committed;
    Run(flow);
}

// User A on every finger: both of A's records and templates go, B's stay.
TEST_P(RecordFlowSweep, DeleteAnIdentity) {
    Flow flow;
    flow.name = "delete an identity";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.prepare = OpenTheDatabase;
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
    flow.prepare = OpenTheDatabase;
    flow.run = [](SweepUnit& unit) { return Delete(unit, Wildcard(), WINBIO_SUBTYPE_ANY); };
    // The table, then this host's three slots, or one delete of every slot.
    flow.cleanRequests = Kind() == ChipKind::HostUuids ? 4 : 2;
    if (Kind() == ChipKind::HostUuids) {
        flow.onFailure = DeleteRule;
    } else {
        flow.onFailure = [](const qorsim::JournalEntry& request) {
            return request.code == IOCTL_VENDOR_GETFWTEMPLATE ? OnFailure::GoesOnWhenNotSupported
                                                              : DeleteRule(request);
        };
    }
    if (Kind() == ChipKind::HostUuids) {
        flow.kept = TemplatesAt(flow.state, {kOtherHostsSlot});
    }
    Run(flow);
}

// QueryBySubject for user A on sub-factor 2 asks the sensor mode once per
// record of that sub-factor; then the cursor over its one result, and a query
// by content over every record. S_OK only when every step gave what it gives
// without a fault.
HRESULT QueriesAndCursor(SweepUnit& unit, size_t recordCount) {
    WINBIO_PIPELINE* pipeline = unit.Unit().Pipeline();
    const WINBIO_STORAGE_INTERFACE& storage = *pipeline->StorageInterface;
    WINBIO_IDENTITY userA = kUserA;
    HRESULT hr = storage.QueryBySubject(pipeline, &userA, 2);
    if (hr != S_OK || (hr = storage.FirstRecord(pipeline)) != S_OK) {
        return hr;
    }
    WINBIO_STORAGE_RECORD record = {};
    if ((hr = storage.GetCurrentRecord(pipeline, &record)) != S_OK) {
        return hr;
    }
    if (record.Identity == nullptr || record.SubFactor != 2 ||
        record.Identity->Value.AccountSid.Size != 28 ||
        std::memcmp(record.Identity->Value.AccountSid.Data, kUserA.Value.AccountSid.Data, 28) !=
            0) {
        return E_UNEXPECTED;
    }
    if ((hr = storage.NextRecord(pipeline)) != WINBIO_E_DATABASE_NO_MORE_RECORDS) {
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    if ((hr = storage.QueryByContent(pipeline, WINBIO_SUBTYPE_ANY, nullptr, 0)) != S_OK) {
        return hr;
    }
    SIZE_T count = 0;
    if ((hr = storage.GetRecordCount(pipeline, &count)) != S_OK) {
        return hr;
    }
    return count == recordCount ? S_OK : E_UNEXPECTED;
}

TEST_P(RecordFlowSweep, QueriesAndCursor) {
    Flow flow;
    flow.name = "queries and cursor";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.prepare = OpenTheDatabase;
    const size_t recordCount = flow.state.records->size();
    flow.run = [recordCount](SweepUnit& unit) { return QueriesAndCursor(unit, recordCount); };
    flow.cleanRequests = 2;
    flow.onFailure = [](const qorsim::JournalEntry&) { return OnFailure::GoesOn; };
    flow.kept = TemplatesAt(flow.state, {kUserAOn2, kUserAOn3, kUserBOn2, kOtherHostsSlot});
    Run(flow);
}

// The four codes the storage control unit accepts, none of which reaches the driver.
TEST_P(RecordFlowSweep, ControlUnit) {
    Flow flow;
    flow.name = "control unit";
    flow.chipKind = Kind();
    flow.state = CommonState(Kind());
    flow.run = [](SweepUnit& unit) {
        WINBIO_PIPELINE* pipeline = unit.Unit().Pipeline();
        for (ULONG code : {IOCTL_VENDOR_DELETERECORD, IOCTL_VENDOR_GETFWTEMPLATE,
                           IOCTL_VENDOR_GETENROLLNUM, IOCTL_VENDOR_GETHOSTUUID}) {
            UCHAR send[1] = {0};
            UCHAR receive[64] = {};
            SIZE_T received = 0;
            ULONG status = 0;
            const HRESULT hr = pipeline->StorageInterface->ControlUnit(
                pipeline, code, send, sizeof(send), receive, sizeof(receive), &received, &status);
            if (hr != S_OK) {
                return hr;
            }
        }
        return S_OK;
    };
    flow.cleanRequests = 0;
    flow.onFailure = [](const qorsim::JournalEntry&) { return OnFailure::Mapped; };
    flow.kept = TemplatesAt(flow.state, {kUserAOn2, kUserAOn3, kUserBOn2, kOtherHostsSlot});
    Run(flow);
}

INSTANTIATE_TEST_SUITE_P(ChipKinds, RecordFlowSweep,
                         ::testing::Values(ChipKind::HostUuids, ChipKind::NoHostUuids),
                         ChipKindName);

}  // namespace
}  // namespace storagesweep
