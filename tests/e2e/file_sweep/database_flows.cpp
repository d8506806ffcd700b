#include "database_flows.h"
#include "test_identities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace filesweep {
namespace {

constexpr WINBIO_BIOMETRIC_SUBTYPE kAliceSubFactor = 2;
constexpr WINBIO_BIOMETRIC_SUBTYPE kBobSubFactor = 7;
constexpr WINBIO_BIOMETRIC_SUBTYPE kCarolSubFactor = 3;
constexpr WINBIO_BIOMETRIC_SUBTYPE kDaveSubFactor = 4;
constexpr uint32_t kDaveFinger = 44;

bool Enrolled(Bench& bench, const WINBIO_IDENTITY& who, WINBIO_BIOMETRIC_SUBTYPE subFactor,
              uint32_t finger) {
    const testsupport::EnrollResult enrolled = bench.Enroll(who, subFactor, finger);
    EXPECT_EQ(enrolled.result, S_OK)
        << "the preparation's enrollment stopped at " << enrolled.stage;
    return enrolled.result == S_OK;
}

// Alice and Bob enrolled by a client on the database the unit's creation
// made, and the unit torn down: the file is there and no unit has opened it.
bool TwoRecordsStopped(Bench& bench) {
    const bool enrolled = bench.Reattach() &&
                          Enrolled(bench, kAlice, kAliceSubFactor, kAliceFinger) &&
                          Enrolled(bench, kBob, kBobSubFactor, kBobFinger);
    bench.Stop();
    return enrolled;
}

// The same, and a unit the service has started over it.
bool TwoRecordsOpened(Bench& bench) {
    return TwoRecordsStopped(bench) && bench.Reattach();
}

// File and chip gone apart while no unit ran: Dave's record, whose template
// is gone from the chip, and a template of this host (chip slot 4) without a
// record.
bool TwoRecordsApart(Bench& bench) {
    const bool enrolled = bench.Reattach() &&
                          Enrolled(bench, kAlice, kAliceSubFactor, kAliceFinger) &&
                          Enrolled(bench, kBob, kBobSubFactor, kBobFinger) &&
                          Enrolled(bench, Sid(0xD4), kDaveSubFactor, kDaveFinger);
    bench.Stop();
    if (!enrolled) {
        return false;
    }
    qorsim::SimulatedSensor& sim = bench.Sim();
    const std::vector<qorsim::TemplateSlot> chip = sim.Templates();
    bool daveGone = false;
    for (size_t slot = 0; slot < chip.size(); ++slot) {
        if (chip[slot].inUse && chip[slot].finger == kDaveFinger) {
            daveGone = sim.SeedTemplate(slot, qorsim::TemplateSlot{}) == 0;
        }
    }
    EXPECT_TRUE(daveGone) << "Dave's template is not on the chip";
    EXPECT_FALSE(chip.at(4).inUse) << "chip slot 4 is taken";
    return daveGone && !chip.at(4).inUse &&
           sim.SeedTemplate(4, ChipTemplate(sim, Sid(0xE5), 1, 55)) == 0;
}

// No database yet, and a template this host left on the chip, which creating
// the database deletes.
bool NoDatabase(Bench& bench) {
    qorsim::SimulatedSensor& sim = bench.Sim();
    sim.SeedTemplate(3, ChipTemplate(sim, Sid(0xF6), 1, 66));
    return true;
}

// A unit's creation over the flow's file, and its first session: a failure
// is that of the slot `database` (the database's own call).
HRESULT StartWith(Bench& bench, const char* database) {
    std::string failedAt;
    const HRESULT hr = bench.Start(&failedAt);
    if (FAILED(hr)) {
        EXPECT_EQ(failedAt, database);
    }
    return hr;
}

HRESULT Create(Bench& bench) {
    // The open comes first and finds no file; the creation follows.
    return StartWith(bench, "StorageAdapterCreateDatabase");
}
HRESULT Open(Bench& bench) {
    // A file that is there and does not open is not made anew: the open's answer.
    return StartWith(bench, "StorageAdapterOpenDatabase");
}
HRESULT CommitEnrollment(Bench& bench) {
    const testsupport::EnrollResult enrolled = bench.Enroll(kCarol, kCarolSubFactor, kCarolFinger);
    if (FAILED(enrolled.result)) {
        // The begin's query reads the file first; every later file call is the commit's.
        EXPECT_EQ(enrolled.stage, enrolled.result == WINBIO_E_DATABASE_READ_ERROR
                                      ? "StorageAdapterQueryBySubject"
                                      : "EngineAdapterCommitEnrollment");
    }
    return enrolled.result;
}
HRESULT Delete(Bench& bench) {
    return bench.Unit().DeleteTemplate(kAlice, kAliceSubFactor);
}
HRESULT DeleteEverything(Bench& bench) {
    return bench.Unit().DeleteTemplate(testsupport::WildcardIdentity(), WINBIO_SUBTYPE_ANY);
}
HRESULT Erase(Bench& bench) {
    return bench.Unit().EraseDatabase();
}
HRESULT QueryBySubject(Bench& bench) {
    const qorservice::RecordsOutcome listed = bench.Unit().EnumerateEnrollments(kAlice);
    if (listed.result == S_OK) {
        EXPECT_EQ(listed.records.size(), 1u);
        for (const qorservice::StoredRecord& record : listed.records) {
            EXPECT_EQ(std::memcmp(&record.identity, &kAlice, sizeof kAlice), 0);
            EXPECT_EQ(record.subFactor, kAliceSubFactor);
        }
    }
    return listed.result;
}
HRESULT ListRecords(Bench& bench) {
    const qorservice::RecordsOutcome listed = bench.Unit().ListRecords();
    if (listed.result == S_OK) {
        EXPECT_EQ(listed.records.size(), 2u);
    }
    return listed.result;
}

constexpr FileUse kReads{false, true, false, false};
constexpr FileUse kReadsAndSaves{false, true, true, false};
constexpr FileUse kQueriesReadsAndSaves{true, true, true, false};
constexpr FileUse kSaves{false, false, true, false};
constexpr FileUse kRemoves{false, false, false, true};

}  // namespace

// The flows are the service's: a unit's creation and the client operations.
// None of them adds a record alone or asks for the database's size: the
// enrollment's commit is what reaches AddRecord, and the storage adapter's own
// tests fail AddRecord's and GetDatabaseSize's file calls.
const std::vector<DatabaseFlow>& DatabaseFlows() {
    static const std::vector<DatabaseFlow> flows = {
        {"CreateDatabase", NoDatabase, Create, kSaves, S_OK, WINBIO_E_DATABASE_CANT_CREATE},
        {"OpenDatabase", TwoRecordsStopped, Open, kReadsAndSaves, WINBIO_E_DATABASE_CORRUPTED,
         WINBIO_E_DATABASE_CORRUPTED},
        {"OpenDatabaseReconciling", TwoRecordsApart, Open, kReadsAndSaves,
         WINBIO_E_DATABASE_CORRUPTED, WINBIO_E_DATABASE_CORRUPTED},
        // The commit's result is the storage adapter's AddRecord result.
        {"CommitEnrollment", TwoRecordsOpened, CommitEnrollment, kQueriesReadsAndSaves,
         WINBIO_E_DATABASE_CORRUPTED, WINBIO_E_DATABASE_CORRUPTED, WINBIO_E_DATABASE_READ_ERROR},
        {"DeleteRecord", TwoRecordsOpened, Delete, kReadsAndSaves, WINBIO_E_DATABASE_CORRUPTED,
         WINBIO_E_DATABASE_CORRUPTED},
        {"DeleteEverything", TwoRecordsOpened, DeleteEverything, kReadsAndSaves,
         WINBIO_E_DATABASE_CORRUPTED, WINBIO_E_DATABASE_CORRUPTED},
        {"EraseDatabase", TwoRecordsOpened, Erase, kRemoves, S_OK, S_OK},
        {"QueryBySubject", TwoRecordsOpened, QueryBySubject, kReads, WINBIO_E_DATABASE_READ_ERROR,
         S_OK},
        {"ListRecords", TwoRecordsOpened, ListRecords, kReads, WINBIO_E_DATABASE_CORRUPTED, S_OK},
    };
    return flows;
}

}  // namespace filesweep
