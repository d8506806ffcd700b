// Creating, opening and erasing the database: the file and the chip's
// templates kept in step, other hosts' templates never touched, and a chip
// table that cannot be read (failed or short) changing nothing.
#include <cstring>
#include <filesystem>

#include "chip_journal.h"
#include "foundation/ioctl_codes.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

// Runs create, open and erase against a simulated chip and a real file, then checks file bytes,
// chip slots and context members together, since each call can change all three. A test attaches,
// seeds templates or writes slots, clears the request journal, makes one call and looks at what it
// sent and left behind. Clearing comes last in the setup, so that requests of earlier calls are
// not counted. Erase needs a create in the same attachment first, while open works on a file
// written directly.
constexpr const char* kCreate = "StorageAdapterCreateDatabase";
constexpr const char* kOpen = "StorageAdapterOpenDatabase";
constexpr const char* kErase = "StorageAdapterEraseDatabase";

const WINBIO_IDENTITY kUserC = SecureIdentity(0x50);
const WINBIO_IDENTITY kUserD = SidIdentity(28, 0x70);

class DatabaseLifecycle : public StorageFixture {
  protected:
    // The identifier is taken by value because the adapter gets its address, and the shared
    // constant cannot be passed as a modifiable one.
    HRESULT Erase(WINBIO_UUID id = kDatabaseId) {
        const std::wstring path = DbPath();
        return storage->EraseDatabase(&pipeline, &id, path.c_str(), L"");
    }
    static std::vector<DatabaseSlot> FreeSlots(size_t count = 10) {
        // A zeroed slot is a free slot, so this is the content of a new database.
        return std::vector<DatabaseSlot>(count, DatabaseSlot{});
    }
};

TEST_F(DatabaseLifecycle, CreateOverAnExistingFileKeepsFileAndChipButTakesTheArguments) {
    ASSERT_EQ(Attach(), S_OK);
    std::vector<DatabaseSlot> slots = FreeSlots();
    slots[3] = RecordSlot(kUserA, 1);
    WriteDbSlots(slots);
    const Bytes before = ReadDbFile();
    sim->SeedTemplate(0, ChipTemplate(kUserA, 1));

    // The create is refused but still has an effect: the context takes database id, format and the
    // 3 index elements, as the last three checks show. File and chip stay untouched.
    ASSERT_EQ(Create(3), WINBIO_E_DATABASE_ALREADY_EXISTS);
    EXPECT_TRUE(log.Has(kCreate, "File Exited."));
    EXPECT_EQ(ReadDbFile(), before);
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{0});
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
    EXPECT_EQ(0, std::memcmp(&Context()->m_DatabaseId, &kDatabaseId, sizeof(WINBIO_UUID)));
    EXPECT_EQ(0, std::memcmp(&Context()->m_DataFormat, &kFormat, sizeof(WINBIO_UUID)));
    EXPECT_EQ(Context()->m_IndexElementCount, 3u);
}

TEST_F(DatabaseLifecycle, CreateWithoutAFolderPartCannotCreate) {
    ASSERT_EQ(Attach(), S_OK);
    WINBIO_UUID id = kDatabaseId;
    WINBIO_UUID format = kFormat;
    // Called directly, because the fixture's helper supplies its own path. A bare file name has no
    // parent folder, which the create requires.
    EXPECT_EQ(storage->CreateDatabase(&pipeline, &id, WINBIO_TYPE_FINGERPRINT, &format,
                                      L"templates.db", L"", 0, 0),
              WINBIO_E_DATABASE_CANT_CREATE);
    EXPECT_TRUE(log.Has(kCreate, "Parent FilePath not Exist."));
    // A relative name would end up in the working directory, so this looks there and not in the
    // test's folder.
    EXPECT_FALSE(std::filesystem::exists("templates.db"));
    // Refused before the database's identity is taken.
    EXPECT_EQ(Context()->m_DatabaseId.Data1, 0u);
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
}

// Without host UUIDs the chip is cleared with one delete-all request. A driver
// that refuses it has the templates deleted one by one from the table.
class CreateOnPlainChip : public DatabaseLifecycle, public ::testing::WithParamInterface<bool> {};

TEST_P(CreateOnPlainChip, WritesFreeSlotsAndDeletesEveryTemplate) {
    const bool driverRefuses = GetParam();
    qorsim::SimConfig config;
    config.deleteAllUnsupported = driverRefuses;
    ASSERT_EQ(Attach(config), S_OK);
    sim->SeedTemplate(2, ChipTemplate(kUserA, 1));
    sim->ClearJournal();

    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(ReadDbFile(), Bytes(1240, 0));
    // The byte 0xFF asks for all templates at once. When the driver refuses, the journal still
    // holds that request, followed by a delete for slot 2, the only one in use.
    EXPECT_EQ(DeletedChipSlots(*sim),
              driverRefuses ? (std::vector<uint8_t>{0xFF, 2}) : std::vector<uint8_t>{0xFF});
    // The table is needed only to find the slots for single deletes, so a delete-all that works
    // never reads it.
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_GETFWTEMPLATE), driverRefuses ? 1u : 0u);
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
    EXPECT_EQ(log.Has(kCreate, "not support DeleteRecord IoControl. LastErr: 1"), driverRefuses);
    EXPECT_EQ(log.Has(kCreate, "Template delete record position: 2."), driverRefuses);
    EXPECT_TRUE(StrayFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(DeleteAll, CreateOnPlainChip, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Refused" : "Done");
                         });

// A driver that does not say how its chip is laid out leaves the adapter on
// the defaults (10 slots, entries without host UUIDs), where a delete of every
// slot clears this host's templates. It is sent only where the chip's table
// reads in that layout, or where the driver knows no table either (an old
// driver): on a chip of another layout it would take the templates other
// hosts enrolled too, so creating and erasing fail there and delete nothing.
struct UnstatedLayout {
    const char* name;
    bool hostUuidChip;
    bool tableUnsupported;
    bool erase;
    HRESULT expected;
};
void PrintTo(const UnstatedLayout& layout, std::ostream* out) {
    *out << layout.name;
}
class DeleteAllOnUnstatedLayout : public DatabaseLifecycle,
                                  public ::testing::WithParamInterface<UnstatedLayout> {};

TEST_P(DeleteAllOnUnstatedLayout, OnlyWhereTheChipShowsIt) {
    const UnstatedLayout& c = GetParam();
    qorsim::SimConfig config = c.hostUuidChip ? HostUuidChip() : qorsim::SimConfig{};
    config.getEnrollNumUnsupported = true;
    config.getFwTemplateUnsupported = c.tableUnsupported;
    ASSERT_EQ(Attach(config), S_OK);
    ASSERT_EQ(Context()->m_bHostUuid, 0u);
    sim->SeedTemplate(1, ChipTemplate(kUserA, 1));
    sim->SeedTemplate(4, ChipTemplate(kUserB, 2, OtherHost()));
    if (c.erase) {
        WriteDbSlots(FreeSlots());
        ASSERT_EQ(Create(), WINBIO_E_DATABASE_ALREADY_EXISTS);  // takes the id
    }
    sim->ClearJournal();

    EXPECT_EQ(c.erase ? Erase() : Create(), c.expected);
    if (SUCCEEDED(c.expected)) {
        EXPECT_EQ(DeletedChipSlots(*sim), std::vector<uint8_t>{0xFF});
        EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
    } else {
        EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
        EXPECT_EQ(ChipSlotsInUse(*sim), (std::vector<size_t>{1, 4}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DeleteAllOnUnstatedLayout,
    ::testing::Values(
        UnstatedLayout{"PlainChipCreate", false, false, false, S_OK},
        UnstatedLayout{"OldDriverCreate", false, true, false, S_OK},
        UnstatedLayout{"HostUuidChipCreate", true, false, false, WINBIO_E_DEVICE_FAILURE},
        UnstatedLayout{"HostUuidChipErase", true, false, true, WINBIO_E_DEVICE_FAILURE}),
    [](const auto& info) { return std::string(info.param.name); });

// After a refused delete-all, this host's templates go one by one from the
// table. A table read or a single delete that fails, even as one the driver
// does not know, leaves templates of this host on the chip where they still
// identify: the call fails as a device failure (or as cancelled), and an erase
// keeps its context.
TEST_F(DatabaseLifecycle, ChipClearingAfterARefusedDeleteAllFailsWhereATemplateMayStay) {
    const struct {
        const char* name;
        uint32_t failedRequest;  // after the delete-all: 1 the table, 2 the single delete
        DWORD error;
        HRESULT expected;
    } cases[] = {
        {"TableBusy", 1, ERROR_BUSY, WINBIO_E_DEVICE_FAILURE},
        {"TableCancelled", 1, ERROR_CANCELLED, WINBIO_E_CANCELED},
        {"TableNotSupported", 1, ERROR_NOT_SUPPORTED, WINBIO_E_DEVICE_FAILURE},
        {"TableInvalidFunction", 1, ERROR_INVALID_FUNCTION, WINBIO_E_DEVICE_FAILURE},
        {"DeleteBusy", 2, ERROR_BUSY, WINBIO_E_DEVICE_FAILURE},
        {"DeleteAborted", 2, ERROR_OPERATION_ABORTED, WINBIO_E_CANCELED},
        {"DeleteNotSupported", 2, ERROR_NOT_SUPPORTED, WINBIO_E_DEVICE_FAILURE},
        {"DeleteInvalidFunction", 2, ERROR_INVALID_FUNCTION, WINBIO_E_DEVICE_FAILURE},
    };
    for (const bool erase : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(erase ? "erase, " : "create, ") + c.name);
            qorsim::SimConfig config;
            config.deleteAllUnsupported = true;
            ASSERT_EQ(Attach(config), S_OK);
            if (erase) {
                ASSERT_EQ(Create(), S_OK);
            }
            sim->SeedTemplate(3, ChipTemplate(kUserA, 1));
            sim->ClearJournal();
            sim->FailRequest(1 + c.failedRequest, c.error);
            EXPECT_EQ(erase ? Erase() : Create(), c.expected);
            EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{3});
            if (erase) {
                EXPECT_EQ(Context()->m_DatabaseId.Data1,
                          FAILED(c.expected) ? kDatabaseId.Data1 : 0u);
            }
            ASSERT_EQ(storage->Detach(&pipeline), S_OK);
            CloseHandle(pipeline.SensorHandle);
            pipeline.SensorHandle = INVALID_HANDLE_VALUE;
            std::filesystem::remove(DbFile());
        }
    }
}

// Where the table the driver did answer shows no template of this host,
// nothing of this host is on the chip: a refused delete-all costs nothing.
TEST_F(DatabaseLifecycle, ARefusedDeleteAllOverATableWithoutTemplatesOfThisHostGoesOn) {
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "erase" : "create");
        qorsim::SimConfig config;
        config.deleteAllUnsupported = true;
        ASSERT_EQ(Attach(config), S_OK);
        if (erase) {
            ASSERT_EQ(Create(), S_OK);
        }
        sim->ClearJournal();
        EXPECT_EQ(erase ? Erase() : Create(), S_OK);
        EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_GETFWTEMPLATE), 1u);
        EXPECT_EQ(DeletedChipSlots(*sim), std::vector<uint8_t>{0xFF});
        ASSERT_EQ(storage->Detach(&pipeline), S_OK);
        CloseHandle(pipeline.SensorHandle);
        pipeline.SensorHandle = INVALID_HANDLE_VALUE;
        std::filesystem::remove(DbFile());
    }
}

TEST_F(DatabaseLifecycle, CreateOnAHostUuidChipDeletesOnlyThisHostsTemplates) {
    ASSERT_EQ(Attach(HostUuidChip()), S_OK);
    sim->SeedTemplate(1, ChipTemplate(kUserA, 1));
    sim->SeedTemplate(2, ChipTemplate(kUserB, 2, OtherHost()));
    sim->SeedTemplate(4, ChipTemplate(kUserC, 3));
    sim->ClearJournal();

    ASSERT_EQ(Create(), S_OK);
    // A delete-all would also take the other host's template in slot 2. With host UUIDs the slots
    // are therefore deleted one at a time, in table order.
    EXPECT_EQ(DeletedChipSlots(*sim), (std::vector<uint8_t>{1, 4}));
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{2});
    EXPECT_TRUE(log.Has(kCreate, "Template delete record position: 1."));
    EXPECT_TRUE(log.Has(kCreate, "Template delete record position: 4."));
    EXPECT_EQ(ReadDbFile(), Bytes(1240, 0));
}

// The chip holds this host's templates in slots 0 and 3; the file a record for
// slot 3's template in database slot 5 and another record in slot 2. With host
// UUIDs another host's template (slot 6) stays, and its record (slot 7) goes.
class Reconciliation : public DatabaseLifecycle, public ::testing::WithParamInterface<bool> {
  protected:
    bool HostUuids() const { return GetParam(); }
    void SetUpChipAndFile() {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(Attach(HostUuids() ? HostUuidChip() : qorsim::SimConfig{}), S_OK);
        sim->SeedTemplate(0, ChipTemplate(kUserA, 1));
        sim->SeedTemplate(3, ChipTemplate(kUserB, 2));
        std::vector<DatabaseSlot> slots = FreeSlots();
        slots[2] = RecordSlot(kUserD, 4);
        // The pair sits in chip slot 3 and database slot 5. Kind, sub-factor and identity make the
        // match; slot numbers play no part.
        slots[5] = RecordSlot(kUserB, 2);
        if (HostUuids()) {
            sim->SeedTemplate(6, ChipTemplate(kUserC, 3, OtherHost()));
            // This record equals the other host's template in every compared field and is still
            // cleared, because only templates of this host can keep a record.
            slots[7] = RecordSlot(kUserC, 3);
        }
        WriteDbSlots(slots);
        sim->ClearJournal();
    }
};

TEST_P(Reconciliation, DeletesUnmatchedTemplatesAndClearsUnmatchedRecords) {
    SetUpChipAndFile();
    // Taken before the open, to show that the matching record survives byte for byte and in its
    // own slot.
    const DatabaseSlot kept = DbSlots()[5];

    ASSERT_EQ(Open(), S_OK);
    EXPECT_EQ(DeletedChipSlots(*sim), std::vector<uint8_t>{0});
    EXPECT_EQ(ChipSlotsInUse(*sim),
              HostUuids() ? (std::vector<size_t>{3, 6}) : std::vector<size_t>{3});
    const std::vector<DatabaseSlot> slots = DbSlots();
    ASSERT_EQ(slots.size(), 10u);
    for (size_t j = 0; j < slots.size(); ++j) {
        EXPECT_EQ(SlotBytes(slots[j]), j == 5 ? SlotBytes(kept) : FreeSlotBytes()) << "slot " << j;
    }
    EXPECT_TRUE(log.Has(kOpen, "Template delete record position: 0"));
    EXPECT_TRUE(log.Has(kOpen, "Database delete record position: 2"));
    EXPECT_EQ(log.Has(kOpen, "Database delete record position: 7"), HostUuids());
    // Both counts are from before anything is deleted. With host UUIDs the chip count includes the
    // other host's template: slots 0, 3 and 6 against records 2, 5 and 7.
    EXPECT_TRUE(log.Has(kOpen, HostUuids()
                                   ? "Current template record cnt: 3 database record cnt: 3"
                                   : "Current template record cnt: 2 database record cnt: 2"));
    EXPECT_TRUE(StrayFiles().empty());
}

// A chip delete that fails ends the open with its mapped code; the file is
// not rewritten.
TEST_P(Reconciliation, AFailedChipDeleteLeavesTheFile) {
    SetUpChipAndFile();
    const Bytes before = ReadDbFile();
    const auto chipBefore = ChipSlotsInUse(*sim);
    // The only delete due is the one for chip slot 0. It comes before the file is saved, so when
    // it fails, records 2 and 7 are still in the file and the next open starts from the same
    // state.
    sim->FailNext(IOCTL_VENDOR_DELETERECORD, ERROR_CANCELLED);
    EXPECT_EQ(Open(), WINBIO_E_CANCELED);
    EXPECT_EQ(ReadDbFile(), before);
    EXPECT_TRUE(log.Has(kOpen, "DeleteRecord IoControl fail. LastErr:1223"));

    // The first failure changed nothing, so this open repeats the same delete. Only the mapped
    // result differs: a general failure becomes a device failure, a cancelled request a cancelled
    // call.
    sim->FailNext(IOCTL_VENDOR_DELETERECORD, ERROR_GEN_FAILURE);
    EXPECT_EQ(Open(), WINBIO_E_DEVICE_FAILURE);
    EXPECT_EQ(ReadDbFile(), before);
    EXPECT_EQ(ChipSlotsInUse(*sim), chipBefore);
}

// A chip table that cannot be read, failed or answered short, is no table:
// nothing is reconciled, file and chip stay as they were.
TEST_P(Reconciliation, AnUnreadableChipTableChangesNothing) {
    for (const bool shortAnswer : {false, true}) {
        SCOPED_TRACE(shortAnswer ? "short answer" : "failed request");
        log.Mark();
        SetUpChipAndFile();
        const Bytes before = ReadDbFile();
        const auto chipBefore = ChipSlotsInUse(*sim);
        if (shortAnswer) {
            // One missing byte is enough to reject the whole table; the entries that did arrive
            // are not used.
            sim->AnswerShort(IOCTL_VENDOR_GETFWTEMPLATE, Context()->m_FwTemplateSize - 1);
        } else {
            sim->FailNext(IOCTL_VENDOR_GETFWTEMPLATE, ERROR_INVALID_FUNCTION);
        }
        // The open succeeds without reconciling. If the missing table were taken for an empty
        // chip, every record in the file would be cleared.
        EXPECT_EQ(Open(), S_OK);
        EXPECT_EQ(ReadDbFile(), before);
        EXPECT_EQ(ChipSlotsInUse(*sim), chipBefore);
        EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
        // A short answer is a failure with no error of the driver's.
        EXPECT_TRUE(log.Has(kOpen, shortAnswer
                                       ? "not support GetFwTemplate IoControl. LastErr: 0"
                                       : "not support GetFwTemplate IoControl. LastErr: 1"));
        // A fresh pipeline for the next round.
        ASSERT_EQ(storage->Detach(&pipeline), S_OK);
        CloseHandle(pipeline.SensorHandle);
        pipeline.SensorHandle = INVALID_HANDLE_VALUE;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, Reconciliation, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "HostUuid52" : "Plain35");
                         });

// CreateDatabase and EraseDatabase on a host-UUID chip: a table that fails or
// comes back short is that request's failure, and nothing is deleted.
struct TableFailure {
    // One way to fail the table read, for a create or an erase. A short answer brings no driver
    // error and is reported as a device failure; a cancelled request keeps its own code.
    const char* name;
    bool erase;
    bool shortAnswer;
    HRESULT expected;
};

void PrintTo(const TableFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class ChipClearingTableFailure : public DatabaseLifecycle,
                                 public ::testing::WithParamInterface<TableFailure> {};

TEST_P(ChipClearingTableFailure, IsReportedAndDeletesNothing) {
    const TableFailure& failure = GetParam();
    ASSERT_EQ(Attach(HostUuidChip()), S_OK);
    // Creating first gives the erase its id. Seeded before this, the two templates would be
    // deleted by the create and could not show that the erase left them alone.
    if (failure.erase) {
        ASSERT_EQ(Create(), S_OK);
    }
    sim->SeedTemplate(1, ChipTemplate(kUserA, 1));
    sim->SeedTemplate(4, ChipTemplate(kUserB, 2));
    sim->ClearJournal();
    if (failure.shortAnswer) {
        // Short by 35 bytes, less than one 52-byte entry, so only the end of the table is missing.
        // The templates in slots 1 and 4 have arrived and are still not deleted.
        sim->AnswerShort(IOCTL_VENDOR_GETFWTEMPLATE, Context()->m_FwTemplateSize - 35);
    } else {
        sim->FailNext(IOCTL_VENDOR_GETFWTEMPLATE, ERROR_CANCELLED);
    }

    EXPECT_EQ(failure.erase ? Erase() : Create(), failure.expected);
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
    EXPECT_EQ(ChipSlotsInUse(*sim), (std::vector<size_t>{1, 4}));
    EXPECT_TRUE(log.Contains("GetFwTemplate IoControl fail. LastErr:"));
    if (failure.erase) {
        // Not reset: the database's identity is still the one created.
        EXPECT_EQ(Context()->m_DatabaseId.Data1, kDatabaseId.Data1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ChipClearingTableFailure,
    ::testing::Values(TableFailure{"CreateShort", false, true, WINBIO_E_DEVICE_FAILURE},
                      TableFailure{"CreateCancelled", false, false, WINBIO_E_CANCELED},
                      TableFailure{"EraseShort", true, true, WINBIO_E_DEVICE_FAILURE},
                      TableFailure{"EraseCancelled", true, false, WINBIO_E_CANCELED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseLifecycle, OpenOfAMissingFileCannotFindItAndItsSizeIsCorrupted) {
    ASSERT_EQ(Attach(), S_OK);
    EXPECT_EQ(Open(), WINBIO_E_DATABASE_CANT_FIND);
    EXPECT_TRUE(log.Has(kOpen, "File not Exited."));
    // The path is taken although the open failed, and the size query below then fails on that same
    // missing file.
    EXPECT_EQ(Context()->m_FilePath, DbPath());
    // Start values other than 0 show that the failing call clears both outputs.
    SIZE_T available = 99;
    SIZE_T total = 99;
    EXPECT_EQ(storage->GetDatabaseSize(&pipeline, &available, &total), WINBIO_E_DATABASE_CORRUPTED);
    EXPECT_EQ(available, 0u);
    EXPECT_EQ(total, 0u);
    // The file is looked for first, so a missing one ends the open before the chip is asked for
    // its table.
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_GETFWTEMPLATE), 0u);
}

// EraseDatabase accepts only the DatabaseId of this attachment's CreateDatabase.
TEST_F(DatabaseLifecycle, EraseWithoutACreatedDatabaseIdIsRefused) {
    ASSERT_EQ(Attach(), S_OK);
    WriteDbFile(Bytes(1240, 0));
    EXPECT_EQ(Erase(), WINBIO_E_DATABASE_CORRUPTED);

    // Another id than the one CreateDatabase was given.
    std::filesystem::remove(DbFile());
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(storage->Activate(&pipeline), S_OK);
    sim->SeedTemplate(0, ChipTemplate(kUserA, 1));
    sim->ClearJournal();
    WINBIO_UUID other = kDatabaseId;
    other.Data1 ^= 1;
    EXPECT_EQ(Erase(other), WINBIO_E_DATABASE_CORRUPTED);
    EXPECT_TRUE(log.Has(kErase, "Erase DatabaseId unequal Create DababaseId."));
    EXPECT_TRUE(std::filesystem::exists(DbFile()));
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{0});
}

TEST_F(DatabaseLifecycle, EraseDeletesAReadOnlyFile) {
    ASSERT_EQ(Attach(), S_OK);
    ASSERT_EQ(Create(), S_OK);
    // On Windows a read-only file cannot be deleted until that attribute is removed, so a plain
    // delete would fail here.
    std::filesystem::permissions(DbFile(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(Erase(), S_OK);
    EXPECT_TRUE(log.Has(kErase, "File exited goto delete."));
    EXPECT_FALSE(std::filesystem::exists(DbFile()));
}

// A file still there after both deletions is no erased database: the chip's
// templates and the context stay as they were.
TEST_F(DatabaseLifecycle, EraseThatCannotRemoveTheFileChangesNothing) {
    for (const bool hostUuids : {false, true}) {
        SCOPED_TRACE(hostUuids ? "host UUIDs" : "plain");
        ASSERT_EQ(Attach(hostUuids ? HostUuidChip() : qorsim::SimConfig{}), S_OK);
        CreateAndOpen();
        sim->SeedTemplate(1, ChipTemplate(kUserA, 1));
        ASSERT_EQ(AddRecord(kUserA, 1), S_OK);
        // Leaves a result set of one record, whose count must survive the failed erase.
        ASSERT_EQ(QueryBySubject(kUserA, 1), S_OK);
        const Bytes file = ReadDbFile();
        sim->ClearJournal();
        {
            // The block ends the failures before the second erase below, which has to reach the
            // real file.
            const FileCallScope files(folder);
            WinplatFailFileCall(WINPLAT_FILE_DELETE, 1, ERROR_ACCESS_DENIED);
            // The erase tries to delete the file twice. Failing only the first attempt would let
            // the second remove it, and the call would succeed.
            WinplatFailFileCall(WINPLAT_FILE_DELETE, 2, ERROR_SHARING_VIOLATION);
            EXPECT_EQ(Erase(), WINBIO_E_DATABASE_CANT_ERASE);
        }
        EXPECT_EQ(ReadDbFile(), file);
        // The file goes first and the chip after it, so an erase stopped at the file has sent no
        // request at all. In the other order, templates would be lost while their records
        // remained.
        EXPECT_TRUE(sim->Journal().empty());
        EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{1});
        EXPECT_EQ(Context()->m_DatabaseId.Data1, kDatabaseId.Data1);
        EXPECT_EQ(Context()->m_RecordCount, 1u);
        EXPECT_TRUE(log.Has(kErase, "hr: 0x80098014"));
        // The next erase that can remove the file erases.
        EXPECT_EQ(Erase(), S_OK);
        EXPECT_FALSE(std::filesystem::exists(DbFile()));
        EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
        ASSERT_EQ(storage->Detach(&pipeline), S_OK);
        CloseHandle(pipeline.SensorHandle);
        pipeline.SensorHandle = INVALID_HANDLE_VALUE;
    }
}

// The records a query selected are gone with the database: the cursor has
// nothing left to hand out.
TEST_F(DatabaseLifecycle, EraseEmptiesAResultSetThatHeldRecords) {
    ASSERT_EQ(Attach(), S_OK);
    CreateAndOpen();
    ASSERT_EQ(AddRecord(kUserA, 1), S_OK);
    ASSERT_EQ(AddRecord(kUserB, 2), S_OK);
    ASSERT_EQ(QueryBySubject(WildcardIdentity(), 0xFF), S_OK);
    ASSERT_EQ(Erase(), S_OK);
    // Starts at 7 so that the 0 below must come from the failing call.
    SIZE_T count = 7;
    EXPECT_EQ(storage->GetRecordCount(&pipeline, &count), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(storage->FirstRecord(&pipeline), WINBIO_E_DATABASE_NO_RESULTS);
    WINBIO_STORAGE_RECORD record{};
    EXPECT_EQ(storage->GetCurrentRecord(&pipeline, &record), WINBIO_E_DATABASE_NO_RESULTS);
}

TEST_F(DatabaseLifecycle, EraseResetsTheResultSetCachesAndDatabaseIdentity) {
    ASSERT_EQ(Attach(), S_OK);
    CreateAndOpen(1);
    // The database was created with one index element, so each record brings exactly one.
    ASSERT_EQ(AddRecord(kUserA, 1, {7}), S_OK);
    ASSERT_EQ(AddRecord(kUserB, 2, {8}), S_OK);
    sim->SeedTemplate(5, ChipTemplate(kUserB, 2));
    ASSERT_EQ(QueryBySubject(WildcardIdentity(), 0xFF), S_OK);
    // Moves the cursor off the first record, so the context holds more than its starting state
    // when the later calls run.
    ASSERT_EQ(storage->NextRecord(&pipeline), S_OK);
    ASSERT_EQ(DeleteRecord(kUserB, 2), S_OK);
    // The query finds nothing but still leaves its SID size of 20 in the context.
    ASSERT_EQ(QueryBySubject(SidIdentity(20, 0x90), 0xFF), WINBIO_E_DATABASE_NO_RESULTS);
    ASSERT_EQ(Context()->m_AccountSidSize, 20u);
    sim->ClearJournal();

    ASSERT_EQ(Erase(), S_OK);
    const WINIBIO_STORAGE_CONTEXT& context = *Context();
    EXPECT_EQ(context.m_RecordCount, 0u);
    EXPECT_TRUE(context.m_QueryResult.empty());
    EXPECT_EQ(context.m_RecordIndex, 0u);
    EXPECT_EQ(context.m_QueryCount, 0u);
    EXPECT_EQ(context.m_DeleteRecordLoop, 0);
    // The remembered SID is cleared but its size is not: 20 stays, next to 28 zero bytes.
    EXPECT_EQ(context.m_AccountSidSize, 20u);
    EXPECT_EQ(std::vector<uint8_t>(context.m_AccountSid, context.m_AccountSid + 28),
              std::vector<uint8_t>(28, 0));
    EXPECT_EQ(context.m_DatabaseId.Data1, 0u);
    EXPECT_EQ(context.m_DataFormat.Data1, 0u);
    // Kept: the path and the index element count.
    EXPECT_EQ(context.m_FilePath, DbPath());
    EXPECT_EQ(context.m_IndexElementCount, 1u);
    EXPECT_FALSE(std::filesystem::exists(DbFile()));
    // Without host UUIDs a single delete-all clears the chip, the template in slot 5 included.
    EXPECT_EQ(DeletedChipSlots(*sim), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(ChipSlotsInUse(*sim), std::vector<size_t>{});
}

TEST_F(DatabaseLifecycle, SizeCountsUsedSlotsOnly) {
    ASSERT_EQ(Attach(), S_OK);
    CreateAndOpen();
    std::vector<DatabaseSlot> slots = FreeSlots();
    slots[0] = RecordSlot(kUserA, 1);
    slots[4] = RecordSlot(kUserB, 2);
    slots[9] = RecordSlot(kUserC, 3);
    slots[6].InUse = 2;  // neither used nor free
    WriteDbSlots(slots);
    SIZE_T available = 0;
    SIZE_T total = 0;
    ASSERT_EQ(storage->GetDatabaseSize(&pipeline, &available, &total), S_OK);
    // Slot 6 is not a record, so it stays on the available side: 10 - 3 = 7, although only six
    // slots are really free.
    EXPECT_EQ(available, 7u);
    EXPECT_EQ(total, 3u);
    EXPECT_TRUE(
        log.Has("StorageAdapterGetDatabaseSize", "AvailableRecordCount: 0x7 TotalRecordCount:0x3"));
}

TEST_F(DatabaseLifecycle, DataFormatIsVersionOneThreeWithTheCreatedFormat) {
    ASSERT_EQ(Attach(), S_OK);
    ASSERT_EQ(Create(), S_OK);
    WINBIO_UUID format = {};
    WINBIO_VERSION version = {};
    ASSERT_EQ(storage->GetDataFormat(&pipeline, &format, &version), S_OK);
    EXPECT_EQ(version.MajorVersion, 1u);
    EXPECT_EQ(version.MinorVersion, 3u);
    EXPECT_EQ(0, std::memcmp(&format, &kFormat, sizeof(format)));
    EXPECT_TRUE(
        log.Has("StorageAdapterGetDataFormat", "Format:A1B2C3D4-E5F6-0718-293A-4B5C6D7E8F90"));

    // Erased, the database has no format.
    ASSERT_EQ(Erase(), S_OK);
    version = {};
    ASSERT_EQ(storage->GetDataFormat(&pipeline, &format, &version), S_OK);
    EXPECT_EQ(version.MinorVersion, 3u);
    const WINBIO_UUID none = {};
    EXPECT_EQ(0, std::memcmp(&format, &none, sizeof(format)));
}

// The service activates a unit only after its database is open (or was just
// created): the database's id, format and index size outlive the activation.
TEST_F(DatabaseLifecycle, ActivateAfterTheDatabaseKeepsItsIdFormatAndIndexSize) {
    ASSERT_EQ(Attach(), S_OK);
    ASSERT_EQ(Open(), WINBIO_E_DATABASE_CANT_FIND);  // then AutoCreate
    ASSERT_EQ(Create(1), S_OK);
    ASSERT_EQ(storage->Activate(&pipeline), S_OK);

    WINBIO_UUID format = {};
    WINBIO_VERSION version = {};
    ASSERT_EQ(storage->GetDataFormat(&pipeline, &format, &version), S_OK);
    EXPECT_EQ(0, std::memcmp(&format, &kFormat, sizeof(format)));
    EXPECT_EQ(AddRecord(SidIdentity(12), 1, {7}), S_OK);
    EXPECT_EQ(Erase(), S_OK);
    EXPECT_FALSE(std::filesystem::exists(DbFile()));
}

// The service never opens the database CreateDatabase made: it stays open.
TEST_F(DatabaseLifecycle, CreateLeavesTheDatabaseItMadeOpen) {
    ASSERT_EQ(Attach(), S_OK);
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(AddRecord(SidIdentity(12), 1), S_OK);
    ASSERT_EQ(QueryBySubject(SidIdentity(12), WINBIO_SUBTYPE_ANY), S_OK);
    EXPECT_EQ(DbFile(), std::filesystem::path(Context()->m_FilePath));
}

// The service opens the database of a unit it built before, and creates it
// only once: the database it opened is the one it may erase.
TEST_F(DatabaseLifecycle, AnOpenedDatabaseIsErasedWithTheIdItWasOpenedWith) {
    ASSERT_EQ(Attach(), S_OK);
    WriteDbFile(Bytes(1240, 0));
    ASSERT_EQ(Open(), S_OK);
    ASSERT_EQ(storage->Activate(&pipeline), S_OK);
    WINBIO_UUID other = kDatabaseId;
    other.Data1 ^= 1;
    EXPECT_EQ(Erase(other), WINBIO_E_DATABASE_CORRUPTED);
    EXPECT_EQ(Erase(), S_OK);
    EXPECT_FALSE(std::filesystem::exists(DbFile()));
}

}  // namespace
}  // namespace storagetest
