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

const WINBIO_IDENTITY kUserA = SidIdentity(28, 0x10);
const WINBIO_IDENTITY kUserB = GuidIdentity(0x30);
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

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedDeletes,
                         ::testing::Values(RefusedDelete{"SubFactorZero", kUserA, 0},
                                           RefusedDelete{"WildcardSubFactorZero",
                                                         WildcardIdentity(), 0},
                                           // An empty SID would match every record of a finger.
                                           RefusedDelete{"EmptySid", SidIdentity(0), 1},
                                           RefusedDelete{"NullIdentity", WINBIO_IDENTITY{}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without host UUIDs everything goes with one delete-all request, which a
// driver may not know: the result is S_OK either way and the file is emptied.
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
    EXPECT_EQ(DeletedChipSlots(*sim), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(ReadDbFile(), Bytes{});
    EXPECT_TRUE(std::filesystem::exists(DbFile()));
    EXPECT_EQ(ChipSlotsInUse(*sim),
              driverRefuses ? (std::vector<size_t>{1, 6}) : std::vector<size_t>{});
    EXPECT_TRUE(log.Has(kDelete, "delete all record."));
    EXPECT_TRUE(StrayFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(DeleteAll, DeleteEverythingPlain, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Refused" : "Done");
                         });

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

        ASSERT_EQ(storage->Detach(&pipeline), S_OK);
        CloseHandle(pipeline.SensorHandle);
        pipeline.SensorHandle = INVALID_HANDLE_VALUE;
        std::filesystem::remove(DbFile());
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

// A short table is no table: no template is known to be on the chip, and the
// records still go.
TEST_F(RecordDelete, AShortChipTableDeletesNoTemplate) {
    OpenDatabase(HostUuidChip());
    sim->SeedTemplate(0, ChipTemplate(kUserA, 1));
    WriteRecords({{0, RecordSlot(kUserA, 1)}});
    sim->AnswerShort(IOCTL_VENDOR_GETFWTEMPLATE, Context()->m_FwTemplateSize - 52);
    EXPECT_EQ(DeleteRecord(kUserA, 1), S_OK);
    EXPECT_TRUE(log.Has(kDelete, "not support GetTemplate IoControl. LastErr: 0"));
    EXPECT_TRUE(DeletedChipSlots(*sim).empty());
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{0});
    EXPECT_EQ(SlotBytes(DbSlots()[0]), FreeSlotBytes());
}

}  // namespace
}  // namespace storagetest
