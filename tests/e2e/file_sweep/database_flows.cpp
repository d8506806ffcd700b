#include "database_flows.h"

#include <gtest/gtest.h>

namespace filesweep {
namespace {

constexpr WINBIO_BIOMETRIC_SUBTYPE kAliceSubFactor = 2;
constexpr WINBIO_BIOMETRIC_SUBTYPE kBobSubFactor = 7;
constexpr WINBIO_BIOMETRIC_SUBTYPE kCarolSubFactor = 3;

WINBIO_IDENTITY Wildcard() {
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_WILDCARD;
    identity.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
    return identity;
}

// A created database with Alice's and Bob's records, their templates on the
// chip, and a new attachment that has not opened it yet.
bool TwoRecordsNotOpened(Bench& bench) {
    if (bench.Create() != S_OK || bench.Open() != S_OK) {
        return false;
    }
    qorsim::SimulatedSensor& sim = bench.Sim();
    sim.SeedTemplate(0, ChipTemplate(sim, kAlice, kAliceSubFactor, kAliceFinger));
    sim.SeedTemplate(1, ChipTemplate(sim, kBob, kBobSubFactor, kBobFinger));
    return bench.AddRecord(kAlice, kAliceSubFactor) == S_OK &&
           bench.AddRecord(kBob, kBobSubFactor) == S_OK && bench.Reattach();
}

// The same, opened: the state of a unit the service has started.
bool TwoRecordsOpened(Bench& bench) {
    return TwoRecordsNotOpened(bench) && bench.Open() == S_OK;
}

// File and chip gone apart while the unit was down: a record (slot 5) whose
// template is gone, and a template of this host (chip slot 4) without a record.
bool TwoRecordsApart(Bench& bench) {
    if (!TwoRecordsOpened(bench) || bench.AddRecord(Sid(0xD4), 4) != S_OK) {
        return false;
    }
    qorsim::SimulatedSensor& sim = bench.Sim();
    sim.SeedTemplate(4, ChipTemplate(sim, Sid(0xE5), 1, 55));
    return bench.Reattach();
}

// No database yet, and a template this host left on the chip, which creating
// the database deletes.
bool NoDatabase(Bench& bench) {
    qorsim::SimulatedSensor& sim = bench.Sim();
    sim.SeedTemplate(3, ChipTemplate(sim, Sid(0xF6), 1, 66));
    return true;
}

HRESULT Create(Bench& bench) {
    return bench.Create();
}
HRESULT Open(Bench& bench) {
    return bench.Open();
}
HRESULT Add(Bench& bench) {
    return bench.AddRecord(kCarol, kCarolSubFactor);
}
HRESULT CommitEnrollment(Bench& bench) {
    const qorhost::EnrollOutcome outcome = bench.Enroll(kCarol, kCarolSubFactor, kCarolFinger);
    EXPECT_EQ(std::string(outcome.stage), "EngineAdapterCommitEnrollment");
    return outcome.result;
}
HRESULT Delete(Bench& bench) {
    return qorhost::DeleteRecord(bench.Unit(), kAlice, kAliceSubFactor);
}
HRESULT DeleteEverything(Bench& bench) {
    return qorhost::DeleteRecord(bench.Unit(), Wildcard(), WINBIO_SUBTYPE_ANY);
}
HRESULT Erase(Bench& bench) {
    return qorhost::EraseDatabase(bench.Unit(), bench.Database());
}
HRESULT DatabaseSize(Bench& bench) {
    WINBIO_PIPELINE* pipeline = bench.Unit().Pipeline();
    SIZE_T available = 0;
    SIZE_T total = 0;
    const HRESULT hr = pipeline->StorageInterface->GetDatabaseSize(pipeline, &available, &total);
    if (hr == S_OK) {
        EXPECT_EQ(total, 2u);
    }
    return hr;
}
HRESULT QueryBySubject(Bench& bench) {
    WINBIO_PIPELINE* pipeline = bench.Unit().Pipeline();
    WINBIO_IDENTITY alice = kAlice;
    return pipeline->StorageInterface->QueryBySubject(pipeline, &alice, kAliceSubFactor);
}
HRESULT ListRecords(Bench& bench) {
    std::vector<qorhost::StoredRecord> records;
    const HRESULT hr = qorhost::ListRecords(bench.Unit(), &records);
    if (hr == S_OK) {
        EXPECT_EQ(records.size(), 2u);
    }
    return hr;
}

constexpr FileUse kReads{true, false, false};
constexpr FileUse kReadsAndSaves{true, true, false};
constexpr FileUse kSaves{false, true, false};
constexpr FileUse kRemoves{false, false, true};

}  // namespace

const std::vector<DatabaseFlow>& DatabaseFlows() {
    static const std::vector<DatabaseFlow> flows = {
        {"CreateDatabase", NoDatabase, Create, kSaves, S_OK, WINBIO_E_DATABASE_CANT_CREATE},
        {"OpenDatabase", TwoRecordsNotOpened, Open, kReadsAndSaves, WINBIO_E_DATABASE_CORRUPTED,
         WINBIO_E_DATABASE_CORRUPTED},
        {"OpenDatabaseReconciling", TwoRecordsApart, Open, kReadsAndSaves,
         WINBIO_E_DATABASE_CORRUPTED, WINBIO_E_DATABASE_CORRUPTED},
        {"AddRecord", TwoRecordsOpened, Add, kReadsAndSaves, WINBIO_E_DATABASE_CORRUPTED,
         WINBIO_E_DATABASE_CORRUPTED},
        // The commit's result is the storage adapter's AddRecord result.
        {"CommitEnrollment", TwoRecordsOpened, CommitEnrollment, kReadsAndSaves,
         WINBIO_E_DATABASE_CORRUPTED, WINBIO_E_DATABASE_CORRUPTED},
        {"DeleteRecord", TwoRecordsOpened, Delete, kReadsAndSaves, WINBIO_E_DATABASE_CORRUPTED,
         WINBIO_E_DATABASE_CORRUPTED},
        {"DeleteEverything", TwoRecordsOpened, DeleteEverything, kReadsAndSaves,
         WINBIO_E_DATABASE_CORRUPTED, WINBIO_E_DATABASE_CORRUPTED},
        {"EraseDatabase", TwoRecordsOpened, Erase, kRemoves, S_OK, S_OK},
        {"GetDatabaseSize", TwoRecordsOpened, DatabaseSize, kReads, WINBIO_E_DATABASE_CORRUPTED,
         S_OK},
        {"QueryBySubject", TwoRecordsOpened, QueryBySubject, kReads, WINBIO_E_DATABASE_READ_ERROR,
         S_OK},
        {"ListRecords", TwoRecordsOpened, ListRecords, kReads, WINBIO_E_DATABASE_CORRUPTED, S_OK},
    };
    return flows;
}

}  // namespace filesweep
