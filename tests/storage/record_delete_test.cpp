// DeleteRecord: refused arguments, wildcard deletes with and without host
// UUIDs, the delete loop's cached file image and chip table, and chip deletes
// that fail.
#include <filesystem>

#include "chip_journal.h"
#include "foundation/ioctl_codes.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

constexpr const char* kDelete = "StorageAdapterDeleteRecord";

const WINBIO_IDENTITY kUserC = SecureIdentity(0x50);

class RecordDelete : public StorageFixture {
  protected:
    // An opened database on an empty chip; the test then seeds the chip and
    // writes the file (the first DeleteRecord of a loop reads both).
    void OpenDatabase(const qorsim::SimConfig& config = {}) {
        ASSERT_EQ(Attach(config), S_OK);
        CreateAndOpen();
    }
    void WriteRecords(std::initializer_list<std::pair<size_t, DatabaseSlot>> used) {
        std::vector<DatabaseSlot> slots(10);
        for (const auto& [n, slot] : used) {
            slots[n] = slot;
        }
        WriteDbSlots(slots);
        sim->ClearJournal();
    }
    // For a table of cases on fresh chips: no adapter, chip or file left.
    void StartOver() {
        ASSERT_EQ(storage->Detach(&pipeline), S_OK);
        CloseHandle(pipeline.SensorHandle);
        pipeline.SensorHandle = INVALID_HANDLE_VALUE;
        std::filesystem::remove(DbFile());
    }
};

struct RefusedDelete {
    const char* name;
    WINBIO_IDENTITY identity;
    uint8_t subFactor;
};

void PrintTo(const RefusedDelete& refused, std::ostream* out) {
    *out << refused.name;
}

class RefusedDeletes : public RecordDelete, public ::testing::WithParamInterface<RefusedDelete> {};

TEST_P(RefusedDeletes, SendNothingAndChangeNothing) {
    OpenDatabase();
    sim->SeedTemplate(0, ChipTemplate(kUserA, 1));
    WriteRecords({{0, RecordSlot(kUserA, 1)}});
    const Bytes before = ReadDbFile();
    EXPECT_EQ(DeleteRecord(GetParam().identity, GetParam().subFactor), E_INVALIDARG);
    EXPECT_TRUE(sim->Journal().empty());
    EXPECT_EQ(ReadDbFile(), before);
    EXPECT_EQ(Context()->m_DeleteRecordLoop, 0);
}

std::vector<RefusedDelete> RefusedDeleteCases() {
    std::vector<RefusedDelete> cases = {
        {"SubFactorZero", kUserA, 0},
        {"WildcardSubFactorZero", WildcardIdentity(), 0},
        {"NullIdentity", WINBIO_IDENTITY{}, 1},
    };
    // A malformed SID would match, and delete, every record it is a prefix of.
    for (const NamedIdentity& sid : MalformedSids()) {
        cases.push_back({sid.name, sid.identity, 1});
        cases.push_back({sid.name, sid.identity, WINBIO_SUBTYPE_ANY});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedDeletes, ::testing::ValuesIn(RefusedDeleteCases()),
                         [](const auto& info) {
                             return std::string(info.param.name) + "Finger" +
                                    std::to_string(info.param.subFactor);
                         });

// Without host UUIDs everything goes with one delete-all request. A driver
// that refuses it has the templates deleted one by one from the table; only
// then is the file emptied.
class DeleteEverythingPlain : public RecordDelete, public ::testing::WithParamInterface<bool> {};

TEST_P(DeleteEverythingPlain, OneDeleteAllRequestAndAnEmptyFile) {
    const bool driverRefuses = GetParam();
    qorsim::SimConfig config;
    config.deleteAllUnsupported = driverRefuses;
    OpenDatabase(config);
    sim->SeedTemplate(1, ChipTemplate(kUserA, 1));
    sim->SeedTemplate(6, ChipTemplate(kUserB, 2));
    WriteRecords({{0, RecordSlot(kUserA, 1)}, {3, RecordSlot(kUserB, 2)}});

    EXPECT_EQ(DeleteRecord(WildcardIdentity(), 0xFF), S_OK);
    EXPECT_EQ(DeletedChipSlots(*sim),
              driverRefuses ? (std::vector<uint8_t>{0xFF, 1, 6}) : std::vector<uint8_t>{0xFF});
    EXPECT_EQ(ReadDbFile(), Bytes{});
    EXPECT_TRUE(std::filesystem::exists(DbFile()));
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
    EXPECT_TRUE(log.Has(kDelete, "delete all record."));
    EXPECT_EQ(log.Has(kDelete, "not support DeleteRecord IoControl. LastErr: 1"), driverRefuses);
    EXPECT_TRUE(StrayFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(DeleteAll, DeleteEverythingPlain, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Refused" : "Done");
                         });

// The single deletes after a refused delete-all: any failure, one the driver
// does not know included, leaves a template that still identifies, so the call
// fails and keeps every record.
TEST_F(RecordDelete, SingleDeletesAfterARefusedDeleteAllFailTheCallWhenTheyFail) {
    const struct {
        const char* name;
        DWORD error;
        HRESULT expected;
    } cases[] = {
        {"Busy", ERROR_BUSY, WINBIO_E_DEVICE_FAILURE},
        {"Cancelled", ERROR_CANCELLED, WINBIO_E_CANCELED},
        {"NotSupported", ERROR_NOT_SUPPORTED, WINBIO_E_DEVICE_FAILURE},
        {"InvalidFunction", ERROR_INVALID_FUNCTION, WINBIO_E_DEVICE_FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qorsim::SimConfig config;
        config.deleteAllUnsupported = true;
        OpenDatabase(config);
        sim->SeedTemplate(1, ChipTemplate(kUserA, 1));
        WriteRecords({{0, RecordSlot(kUserA, 1)}});
        const Bytes before = ReadDbFile();
        // The table (1), the delete-all (2), the single delete of slot 1 (3).
        sim->FailRequest(3, c.error);
        EXPECT_EQ(DeleteRecord(WildcardIdentity(), 0xFF), c.expected);
        EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{1});
        EXPECT_EQ(ReadDbFile(), SUCCEEDED(c.expected) ? Bytes{} : before);
        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
}

TEST_F(RecordDelete, DeleteEverythingWithHostUuidsDeletesOnlyThisHostsTemplates) {
    OpenDatabase(HostUuidChip());
    sim->SeedTemplate(1, ChipTemplate(kUserA, 1));
    sim->SeedTemplate(2, ChipTemplate(kUserB, 2, OtherHost()));
    sim->SeedTemplate(4, ChipTemplate(kUserC, 3));
    WriteRecords({{0, RecordSlot(kUserA, 1)}, {1, RecordSlot(kUserC, 3)}});

    EXPECT_EQ(DeleteRecord(WildcardIdentity(), 0xFF), S_OK);
    EXPECT_EQ(DeletedChipSlots(*sim), (std::vector<uint8_t>{1, 4}));
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{2});
    EXPECT_EQ(ReadDbFile(), Bytes{});
    EXPECT_TRUE(log.Has(kDelete, "Delete template position: 4."));
}

// A wildcard with a finger removes every record of that finger and this host's
// templates of that finger, whatever their identity type.
TEST_F(RecordDelete, WildcardWithAFingerRemovesThatFingerOnly) {
    OpenDatabase(HostUuidChip());
    sim->SeedTemplate(0, ChipTemplate(kUserA, 3));
    sim->SeedTemplate(1, ChipTemplate(kUserB, 1));
    sim->SeedTemplate(2, ChipTemplate(kUserC, 3));
    sim->SeedTemplate(3, ChipTemplate(kUserB, 3, OtherHost()));
    const DatabaseSlot keptRecord = RecordSlot(kUserB, 1);
    WriteRecords({{0, RecordSlot(kUserA, 3)},
                  {1, keptRecord},
                  {4, RecordSlot(kUserC, 3)},
                  {6, RecordSlot(kUserB, 3)}});

    EXPECT_EQ(DeleteRecord(WildcardIdentity(), 3), S_OK);
    EXPECT_EQ(DeletedChipSlots(*sim), (std::vector<uint8_t>{0, 2}));
    EXPECT_EQ(ChipSlotsInUse(*sim), (std::vector<size_t>{1, 3}));
    const std::vector<DatabaseSlot> slots = DbSlots();
    ASSERT_EQ(slots.size(), 10u);
    for (size_t j = 0; j < slots.size(); ++j) {
        EXPECT_EQ(SlotBytes(slots[j]), j == 1 ? SlotBytes(keptRecord) : FreeSlotBytes())
            << "slot " << j;
    }
    EXPECT_TRUE(log.Has(kDelete, "DatabaseDeleteRecordCount:0x3. TemplateDeleteRecordCount:0x2"));
}

TEST_F(RecordDelete, AnIdentityOnlyOnTheChipLosesItsTemplateButNoRecord) {
    OpenDatabase();
    sim->SeedTemplate(5, ChipTemplate(kUserA, 1));
    WriteRecords({{0, RecordSlot(kUserB, 1)}});
    const Bytes before = ReadDbFile();
    EXPECT_EQ(DeleteRecord(kUserA, 1), WINBIO_E_DATABASE_NO_SUCH_RECORD);
    EXPECT_EQ(DeletedChipSlots(*sim), std::vector<uint8_t>{5});
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
    EXPECT_EQ(ReadDbFile(), before);
}

// Within one loop the file and the chip's table are read once.
TEST_F(RecordDelete, ASecondDeleteInTheLoopReadsNoSecondTable) {
    OpenDatabase();
    sim->SeedTemplate(2, ChipTemplate(kUserA, 1));
    sim->SeedTemplate(7, ChipTemplate(kUserB, 1));
    WriteRecords({{0, RecordSlot(kUserA, 1)}, {1, RecordSlot(kUserB, 1)}});

    ASSERT_EQ(DeleteRecord(kUserA, 1), S_OK);
    EXPECT_TRUE(log.Has(kDelete, "m_DeleteRecordLoop: 0"));
    ASSERT_EQ(DeleteRecord(kUserB, 1), S_OK);
    EXPECT_TRUE(log.Has(kDelete, "m_DeleteRecordLoop: 1"));
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_GETFWTEMPLATE), 1u);
    EXPECT_EQ(DeletedChipSlots(*sim), (std::vector<uint8_t>{2, 7}));
    for (const DatabaseSlot& slot : DbSlots()) {
        EXPECT_EQ(SlotBytes(slot), FreeSlotBytes());
    }
}

// The chip reuses a slot deleted earlier in the loop for a new user: deleting
// the old identity again must not take the new user's template with it.
TEST_F(RecordDelete, AReusedChipSlotIsNotDeletedFromTheStaleTable) {
    for (const bool hostUuids : {false, true}) {
        SCOPED_TRACE(hostUuids ? "host UUIDs" : "plain");
        OpenDatabase(hostUuids ? HostUuidChip() : qorsim::SimConfig{});
        sim->SeedTemplate(4, ChipTemplate(kUserA, 1));
        WriteRecords({{0, RecordSlot(kUserA, 1)}});
        ASSERT_EQ(DeleteRecord(kUserA, 1), S_OK);
        ASSERT_EQ(DeletedChipSlots(*sim), std::vector<uint8_t>{4});

        const qorsim::TemplateSlot reused = ChipTemplate(kUserB, 1);
        sim->SeedTemplate(4, reused);
        EXPECT_EQ(DeleteRecord(kUserA, 1), WINBIO_E_DATABASE_NO_SUCH_RECORD);
        EXPECT_EQ(DeletedChipSlots(*sim), std::vector<uint8_t>{4});
        ASSERT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{4});
        EXPECT_EQ(sim->Templates()[4].identity, reused.identity);

        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
}

// The same for a wildcard that deleted every template without host UUIDs.
TEST_F(RecordDelete, ATemplateEnrolledAfterDeleteAllIsNotDeletedFromTheStaleTable) {
    OpenDatabase();
    sim->SeedTemplate(4, ChipTemplate(kUserA, 1));
    WriteRecords({{0, RecordSlot(kUserA, 1)}});
    ASSERT_EQ(DeleteRecord(WildcardIdentity(), 0xFF), S_OK);
    sim->SeedTemplate(4, ChipTemplate(kUserB, 1));
    sim->ClearJournal();
    EXPECT_EQ(DeleteRecord(kUserA, 1), WINBIO_E_DATABASE_NO_SUCH_RECORD);
    EXPECT_TRUE(DeletedChipSlots(*sim).empty());
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{4});
}

TEST_F(RecordDelete, ACancelledChipDeleteKeepsTheRecordsInTheFile) {
    OpenDatabase();
    sim->SeedTemplate(3, ChipTemplate(kUserA, 1));
    WriteRecords({{0, RecordSlot(kUserA, 1)}, {2, RecordSlot(kUserA, 2)}});
    const Bytes before = ReadDbFile();
    sim->FailNext(IOCTL_VENDOR_DELETERECORD, ERROR_CANCELLED);
    EXPECT_EQ(DeleteRecord(kUserA, 0xFF), WINBIO_E_CANCELED);
    EXPECT_TRUE(log.Has(kDelete, "not support DeleteRecord IoControl. LastErr: 1223"));
    EXPECT_EQ(ReadDbFile(), before);
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{3});
}

// A table that cannot be read at the start of a loop, for whatever reason (a
// driver that does not know the request included): a record of ours stands
// for a template the chip committed, which may still be there and identify, so
// the call fails with nothing changed, and the next call reads the table again.
TEST_F(RecordDelete, AnUnreadableTableFailsTheCallAndKeepsTheRecord) {
    const struct {
        const char* name;
        DWORD error;  // 0: an answer one entry short
        HRESULT expected;
    } cases[] = {
        {"Busy", ERROR_BUSY, WINBIO_E_DEVICE_FAILURE},
        {"Aborted", ERROR_OPERATION_ABORTED, WINBIO_E_CANCELED},
        {"DeviceError", ERROR_GEN_FAILURE, WINBIO_E_DEVICE_FAILURE},
        {"InvalidParameter", ERROR_INVALID_PARAMETER, WINBIO_E_DEVICE_FAILURE},
        {"ShortAnswer", 0, WINBIO_E_DEVICE_FAILURE},
        {"NotSupported", ERROR_NOT_SUPPORTED, WINBIO_E_DEVICE_FAILURE},
        {"InvalidFunction", ERROR_INVALID_FUNCTION, WINBIO_E_DEVICE_FAILURE},
    };
    for (const bool hostUuids : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (hostUuids ? ", host UUIDs" : ", plain"));
            OpenDatabase(hostUuids ? HostUuidChip() : qorsim::SimConfig{});
            sim->SeedTemplate(0, ChipTemplate(kUserA, 1));
            WriteRecords({{0, RecordSlot(kUserA, 1)}});
            const Bytes before = ReadDbFile();
            if (c.error == 0) {
                sim->AnswerShort(IOCTL_VENDOR_GETFWTEMPLATE, Context()->m_FwTemplateSize - 1);
            } else {
                sim->FailNext(IOCTL_VENDOR_GETFWTEMPLATE, c.error);
            }
            EXPECT_EQ(DeleteRecord(kUserA, 1), c.expected);
            EXPECT_TRUE(DeletedChipSlots(*sim).empty());
            EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{0});
            EXPECT_EQ(ReadDbFile(), before);
            const bool unknownRequest =
                c.error == ERROR_NOT_SUPPORTED || c.error == ERROR_INVALID_FUNCTION;
            if (unknownRequest) {
                EXPECT_TRUE(log.Has(kDelete, "not support GetTemplate IoControl. LastErr: " +
                                                 std::to_string(c.error)));
                EXPECT_TRUE(log.Has(kDelete, "Template table unknown: records kept."));
            } else {
                EXPECT_EQ(Context()->m_DeleteRecordLoop, 0);
                EXPECT_TRUE(log.Has(
                    kDelete, "GetTemplate IoControl fail. LastErr:" + std::to_string(c.error)));
            }
            // No table was kept: the next call reads the table and deletes.
            EXPECT_EQ(DeleteRecord(kUserA, 1), S_OK);
            EXPECT_EQ(DeletedChipSlots(*sim), std::vector<uint8_t>{0});
            EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
            EXPECT_EQ(SlotBytes(DbSlots()[0]), FreeSlotBytes());
            ASSERT_NO_FATAL_FAILURE(StartOver());
        }
    }
}

// A driver that does not know the table request: the call goes on only where
// nothing of this host can be left on the chip. A delete-all that the chip
// performed leaves nothing; with no record to delete nothing is reported done.
// Otherwise the call fails, the file and the chip unchanged.
TEST_F(RecordDelete, WithoutATableOnlyWhatLeavesNothingOfThisHostGoesOn) {
    const struct {
        const char* name;
        bool hostUuids;
        bool deleteAllRefused;
        bool everything;
        bool recordStored;
        HRESULT expected;
    } cases[] = {
        {"DeleteAllDone", false, false, true, true, S_OK},
        {"DeleteAllRefused", false, true, true, true, WINBIO_E_DEVICE_FAILURE},
        {"DeleteAllRefusedNoRecord", false, true, true, false, WINBIO_E_DEVICE_FAILURE},
        {"EverythingHostUuids", true, false, true, true, WINBIO_E_DEVICE_FAILURE},
        {"EverythingHostUuidsNoRecord", true, false, true, false, WINBIO_E_DEVICE_FAILURE},
        {"OneFingerNoRecord", false, false, false, false, WINBIO_E_DATABASE_NO_SUCH_RECORD},
        {"OneFingerHostUuids", true, false, false, true, WINBIO_E_DEVICE_FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qorsim::SimConfig config = c.hostUuids ? HostUuidChip() : qorsim::SimConfig{};
        config.deleteAllUnsupported = c.deleteAllRefused;
        OpenDatabase(config);
        sim->SeedTemplate(2, ChipTemplate(kUserA, 1));
        if (c.recordStored) {
            WriteRecords({{0, RecordSlot(kUserA, 1)}});
        } else {
            WriteRecords({});
        }
        const Bytes before = ReadDbFile();
        sim->FailNext(IOCTL_VENDOR_GETFWTEMPLATE, ERROR_NOT_SUPPORTED);
        EXPECT_EQ(c.everything ? DeleteRecord(WildcardIdentity(), 0xFF) : DeleteRecord(kUserA, 1),
                  c.expected);
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
            EXPECT_EQ(ReadDbFile(), Bytes{});
        } else {
            EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{2});
            EXPECT_EQ(ReadDbFile(), before);
        }
        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
}

// A template committed after the loop read the table is not in the cached
// table: its record must not go while the template stays. The table is read
// again (once) when it shows no chip slot for a record being deleted.
TEST_F(RecordDelete, ATemplateCommittedDuringTheLoopGoesWithItsRecord) {
    const struct {
        const char* name;
        bool hostUuids;
        bool deleteAllRefused;
        bool everything;
    } cases[] = {
        {"Plain", false, false, false},
        {"HostUuids", true, false, false},
        {"EverythingHostUuids", true, false, true},
        {"EverythingOneByOne", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qorsim::SimConfig config = c.hostUuids ? HostUuidChip() : qorsim::SimConfig{};
        config.deleteAllUnsupported = c.deleteAllRefused;
        OpenDatabase(config);
        sim->SeedTemplate(2, ChipTemplate(kUserA, 1));
        WriteRecords({{0, RecordSlot(kUserA, 1)}});
        ASSERT_EQ(DeleteRecord(kUserA, 1), S_OK);  // the loop's table is read here

        // Enrolled meanwhile: templates on the chip, B's record in the file.
        sim->SeedTemplate(6, ChipTemplate(kUserB, 2));
        sim->SeedTemplate(7, ChipTemplate(kUserC, 3));
        ASSERT_EQ(AddRecord(kUserB, 2), S_OK);
        sim->ClearJournal();
        EXPECT_EQ(c.everything ? DeleteRecord(WildcardIdentity(), 0xFF) : DeleteRecord(kUserB, 2),
                  S_OK);
        EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_GETFWTEMPLATE), 1u);
        EXPECT_EQ(ChipSlotsInUse(*sim),
                  c.everything ? std::vector<size_t>{} : std::vector<size_t>{7});
        if (!c.everything) {
            // The table read again shows C: it is not read a third time.
            ASSERT_EQ(AddRecord(kUserC, 3), S_OK);
            ASSERT_EQ(DeleteRecord(kUserC, 3), S_OK);
            EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_GETFWTEMPLATE), 1u);
            EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
        }
        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
}

// A chip delete that fails keeps the records that call had cleared in memory:
// the next successful delete of the loop saves the image, and must not write
// them away while their templates stay.
TEST_F(RecordDelete, AFailedChipDeleteKeepsItsRecordsForTheRestOfTheLoop) {
    OpenDatabase();
    sim->SeedTemplate(3, ChipTemplate(kUserA, 1));
    sim->SeedTemplate(4, ChipTemplate(kUserB, 2));
    const DatabaseSlot recordA = RecordSlot(kUserA, 1);
    WriteRecords({{0, recordA}, {1, RecordSlot(kUserB, 2)}});
    sim->FailNext(IOCTL_VENDOR_DELETERECORD, ERROR_BUSY);
    ASSERT_EQ(DeleteRecord(kUserA, 1), WINBIO_E_DEVICE_FAILURE);
    ASSERT_EQ(DeleteRecord(kUserB, 2), S_OK);
    const std::vector<DatabaseSlot> slots = DbSlots();
    EXPECT_EQ(SlotBytes(slots[0]), SlotBytes(recordA));
    EXPECT_EQ(SlotBytes(slots[1]), FreeSlotBytes());
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{3});
    // And a retry deletes both.
    EXPECT_EQ(DeleteRecord(kUserA, 1), S_OK);
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
    EXPECT_EQ(SlotBytes(DbSlots()[0]), FreeSlotBytes());
}

// Every loop over the chip's table starts at chip slot 0.
TEST_F(RecordDelete, EveryDeleteLoopReachesChipSlotZero) {
    const struct {
        const char* name;
        qorsim::SimConfig config;
        WINBIO_IDENTITY identity;
        uint8_t subFactor;
        std::vector<uint8_t> deleted;
    } cases[] = {
        {"OneIdentity", {}, kUserA, 1, {0}},
        {"OneIdentityHostUuids", HostUuidChip(), kUserA, 1, {0}},
        {"EverythingHostUuids", HostUuidChip(), WildcardIdentity(), 0xFF, {0}},
        {"EverythingOneByOne",
         [] {
             qorsim::SimConfig config;
             config.deleteAllUnsupported = true;
             return config;
         }(),
         WildcardIdentity(),
         0xFF,
         {0xFF, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDatabase(c.config);
        sim->SeedTemplate(0, ChipTemplate(kUserA, 1));
        WriteRecords({{4, RecordSlot(kUserA, 1)}});
        EXPECT_EQ(DeleteRecord(c.identity, c.subFactor), S_OK);
        EXPECT_EQ(DeletedChipSlots(*sim), c.deleted);
        EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
}

}  // namespace
}  // namespace storagetest
