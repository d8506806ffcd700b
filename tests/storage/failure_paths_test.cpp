// The storage slots' smaller failure paths: a database folder that is not
// there, a database file that cannot be read, a chip deletion that fails, a
// refused query, a handle the service left in the pipeline. Each leaves the
// file and the chip as the failure rules say.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "database_file.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

namespace fs = std::filesystem;

// Each record and chip template these tests add carries this sub-factor, so a query or deletion by
// it can match both the file and the chip.
constexpr uint8_t kFinger = 0xF5;

// Widens one char at a time without decoding, so the result is the same path only while the test
// folder's name is plain ASCII.
std::wstring Wide(const fs::path& path) {
    const std::string text = path.string();
    return std::wstring(text.begin(), text.end());
}

// Builds the text looked for in the log as an exit code. The # flag puts 0x before a nonzero code
// but not before zero, so a failure reads "hr: 0x..." while S_OK reads "hr: 0". The longest text,
// with eight hex digits, fits well within the 32 bytes.
std::string Exit(HRESULT hr) {
    char text[32];
    std::snprintf(text, sizeof(text), "hr: %#x", static_cast<unsigned>(hr));
    return text;
}

using FailureRules = StorageFixture;

TEST_F(FailureRules, AMissingDatabaseFolderCannotBeCreatedOpenedOrErased) {
    ASSERT_EQ(Attach(), S_OK);
    CreateAndOpen();
    ASSERT_EQ(AddRecord(GuidIdentity(), kFinger), S_OK);
    ASSERT_EQ(sim->SeedTemplate(0, ChipTemplate(GuidIdentity(), kFinger)), ERROR_SUCCESS);
    const Bytes file = ReadDbFile();
    // Taken once, before both loops: every one of the six calls must leave the file and the chip
    // exactly as they are here.
    const auto chip = sim->Templates();
    // A folder that is not there, and a file where the folder should be.
    std::ofstream(folder / "not-a-folder") << "a file";
    for (const fs::path& parent : {folder / "missing", folder / "not-a-folder"}) {
        SCOPED_TRACE(parent.filename().string());
        // The rows below capture this string and the two ids by reference, so they are built anew
        // for each parent and called within the same pass.
        const std::wstring elsewhere = Wide(parent / "templates.db");
        WINBIO_UUID id = kDatabaseId;
        WINBIO_UUID format = kFormat;
        struct Row {
            const char* function;
            std::function<HRESULT()> call;
        };
        const std::vector<Row> rows = {
            {"StorageAdapterCreateDatabase",
             [&] {
                 return storage->CreateDatabase(&pipeline, &id, WINBIO_TYPE_FINGERPRINT, &format,
                                                elsewhere.c_str(), L"", 0, 0);
             }},
            {"StorageAdapterOpenDatabase",
             [&] { return storage->OpenDatabase(&pipeline, &id, elsewhere.c_str(), L""); }},
            {"StorageAdapterEraseDatabase",
             [&] { return storage->EraseDatabase(&pipeline, &id, elsewhere.c_str(), L""); }},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.function);
            log.Mark();
            // Attach has already sent requests to the chip. With the journal emptied here, an
            // empty journal after the call means this slot gave up before it reached the driver.
            sim->ClearJournal();
            // Open and erase report the same code as create, although neither was asked to make a
            // database.
            EXPECT_EQ(row.call(), WINBIO_E_DATABASE_CANT_CREATE);
            EXPECT_TRUE(log.Has(row.function, "Parent FilePath not Exist."));
            EXPECT_TRUE(log.Has(row.function, Exit(WINBIO_E_DATABASE_CANT_CREATE)));
            EXPECT_TRUE(sim->Journal().empty());
            // The refusal must not create the missing folder, nor turn the plain file into one on
            // the way.
            EXPECT_FALSE(fs::exists(folder / "missing"));
            EXPECT_FALSE(fs::is_directory(folder / "not-a-folder"));
            EXPECT_EQ(ReadDbFile(), file);
            EXPECT_EQ(sim->Templates(), chip);
            // A refused open must not leave its own path in the context, or later slots would work
            // on the wrong file.
            EXPECT_EQ(Context()->m_FilePath, DbPath());
        }
    }
    // The open database is still the one in use.
    EXPECT_EQ(QueryBySubject(GuidIdentity(), kFinger), S_OK);
}

// The database was opened, then its file went away: every slot that reads the
// file reports it, writes none and sends nothing to the chip.
TEST_F(FailureRules, ADatabaseFileThatCannotBeReadIsReportedAndNotRemade) {
    ASSERT_EQ(Attach(), S_OK);
    CreateAndOpen();
    ASSERT_EQ(AddRecord(GuidIdentity(), kFinger), S_OK);
    ASSERT_EQ(sim->SeedTemplate(0, ChipTemplate(GuidIdentity(), kFinger)), ERROR_SUCCESS);
    const auto chip = sim->Templates();
    // Removed after the open, so the context still holds the path and the slots get as far as
    // reading the file.
    fs::remove(DbFile());
    const std::string readFailed = "Read File: " + DbFile().string() + " Failed.";
    WINBIO_IDENTITY identity = GuidIdentity();
    // Differs from the stored identity, so the add cannot be refused as a duplicate before the
    // failed read shows.
    WINBIO_IDENTITY newcomer = GuidIdentity(0x70);
    WINBIO_STORAGE_RECORD record{};
    record.Identity = &newcomer;
    record.SubFactor = kFinger;
    // Starting at 7 rather than zero makes the zeros checked after the loop a proof that the
    // failing size call wrote both outputs.
    SIZE_T available = 7;
    SIZE_T total = 7;
    struct Row {
        const char* function;
        HRESULT expected;
        std::function<HRESULT()> call;
    };
    // The same failed read gives two codes: the query by subject answers with a read error, the
    // other four slots with a corrupted database.
    const std::vector<Row> rows = {
        {"StorageAdapterGetDatabaseSize", WINBIO_E_DATABASE_CORRUPTED,
         [&] { return storage->GetDatabaseSize(&pipeline, &available, &total); }},
        {"StorageAdapterAddRecord", WINBIO_E_DATABASE_CORRUPTED,
         [&] { return storage->AddRecord(&pipeline, &record); }},
        {"StorageAdapterDeleteRecord", WINBIO_E_DATABASE_CORRUPTED,
         [&] { return storage->DeleteRecord(&pipeline, &identity, kFinger); }},
        {"StorageAdapterQueryByContent", WINBIO_E_DATABASE_CORRUPTED,
         [&] { return storage->QueryByContent(&pipeline, WINBIO_SUBTYPE_ANY, nullptr, 0); }},
        {"StorageAdapterQueryBySubject", WINBIO_E_DATABASE_READ_ERROR,
         [&] { return storage->QueryBySubject(&pipeline, &identity, kFinger); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        // The rows share one context, so it is cleared before each of them to keep one slot's
        // leftovers out of the next call.
        ASSERT_EQ(storage->ClearContext(&pipeline), S_OK);
        log.Mark();
        sim->ClearJournal();
        EXPECT_EQ(row.call(), row.expected);
        EXPECT_TRUE(log.Has(row.function, readFailed));
        EXPECT_TRUE(sim->Journal().empty());
        // A slot that wrote an empty database in place of the lost one would hide the loss, and
        // chip and file would no longer agree.
        EXPECT_FALSE(fs::exists(DbFile()));
        EXPECT_TRUE(StrayFiles().empty());
        EXPECT_EQ(sim->Templates(), chip);
    }
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(available, 0u);
    // The delete loop did not start: the next delete reads the file again.
    EXPECT_EQ(Context()->m_DeleteRecordLoop, 0);
}

// Here the path exists but holds a directory, so the parent check passes and the failure comes
// from the read. Nothing is created beforehand, because the directory has to take the file's place
// first.
TEST_F(FailureRules, OpeningAFolderInPlaceOfTheFileFindsItUnreadable) {
    ASSERT_EQ(Attach(), S_OK);
    fs::create_directory(DbFile());
    log.Mark();
    EXPECT_EQ(Open(), WINBIO_E_DATABASE_CORRUPTED);
    EXPECT_TRUE(
        log.Has("StorageAdapterOpenDatabase", "Read File: " + DbFile().string() + " Failed."));
    EXPECT_TRUE(fs::is_directory(DbFile()));
}

TEST_F(FailureRules, CreateRefusesAPipelineThatHoldsAStorageHandle) {
    ASSERT_EQ(Attach(), S_OK);
    pipeline.StorageHandle = sim->Open();
    // Kept apart because CloseDatabase resets the pipeline field, and the old value is needed at
    // the end to ask whether the handle was really closed.
    const HANDLE left = pipeline.StorageHandle;
    // The refusal comes before any work: no file appears, and the handle found in the pipeline is
    // neither closed nor replaced.
    EXPECT_EQ(Create(), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_FALSE(fs::exists(DbFile()));
    EXPECT_EQ(pipeline.StorageHandle, left);
    // CloseDatabase closes a handle the service left there.
    log.Mark();
    EXPECT_EQ(storage->CloseDatabase(&pipeline), S_OK);
    EXPECT_EQ(pipeline.StorageHandle, INVALID_HANDLE_VALUE);
    // Closing the handle again has to fail, which shows that CloseDatabase closed it and did not
    // just overwrite the field. A success here would mean a leaked handle.
    EXPECT_FALSE(CloseHandle(left));
    EXPECT_TRUE(log.Has("StorageAdapterCloseDatabase", Exit(S_OK)));
}

TEST_F(FailureRules, QueriesRefuseAnIdentityOrFingerTheyCannotSelectBy) {
    ASSERT_EQ(Attach(), S_OK);
    CreateAndOpen();
    ASSERT_EQ(AddRecord(GuidIdentity(), kFinger), S_OK);
    WINBIO_IDENTITY nullIdentity{};
    WINBIO_IDENTITY badWildcard = WildcardIdentity();
    // The type stays wildcard and only the value changes, so it is the value check that has to
    // refuse it.
    badWildcard.Value.Wildcard = 0x12345678;
    WINBIO_IDENTITY guid = GuidIdentity();
    struct Row {
        const char* what;
        std::function<HRESULT()> call;
    };
    // Not const, because the malformed SIDs are appended below.
    std::vector<Row> rows = {
        {"subject, null identity",
         [&] { return storage->QueryBySubject(&pipeline, &nullIdentity, kFinger); }},
        {"subject, wildcard of another value",
         [&] { return storage->QueryBySubject(&pipeline, &badWildcard, kFinger); }},
        {"subject, no finger",
         [&] { return storage->QueryBySubject(&pipeline, &guid, WINBIO_SUBTYPE_NO_INFORMATION); }},
        {"content, no finger",
         [&] {
             return storage->QueryByContent(&pipeline, WINBIO_SUBTYPE_NO_INFORMATION, nullptr, 0);
         }},
    };
    // A malformed SID would select every record it is a prefix of.
    std::vector<NamedIdentity> malformed = MalformedSids();
    // Each lambda refers to its element of the vector, not to a copy. The vector must therefore
    // outlive the rows and must not grow once they are built.
    for (NamedIdentity& sid : malformed) {
        rows.push_back({sid.name, [&] {
                            return storage->QueryBySubject(&pipeline, &sid.identity,
                                                           WINBIO_SUBTYPE_ANY);
                        }});
    }
    // A well-formed SID has to be in the file, or a malformed one would have nothing to match by
    // its prefix.
    ASSERT_EQ(AddRecord(SidIdentity(28), kFinger), S_OK);
    // Comes last before the loop because it leaves the result set that the rows check. The file
    // now holds two records and this query selects one, so a count of 0 or 2 would show that a
    // refused query had touched the set.
    ASSERT_EQ(QueryBySubject(GuidIdentity(), kFinger), S_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.call(), E_INVALIDARG);
        // The result set of the last good query stays.
        SIZE_T count = 0;
        EXPECT_EQ(storage->GetRecordCount(&pipeline, &count), S_OK);
        EXPECT_EQ(count, 1u);
    }
}

TEST_F(FailureRules, ASensorModeThatCannotBeAskedLeavesTheLastKnownMode) {
    ASSERT_EQ(Attach(), S_OK);
    CreateAndOpen();
    ASSERT_EQ(AddRecord(SidIdentity(12), kFinger), S_OK);
    // The count starts at this call, so 1 is the first request the query sends, the one for the
    // sensor mode.
    sim->FailRequest(1, ERROR_GEN_FAILURE);
    log.Mark();
    // The failed request is only logged, with its error in decimal, and the query still answers
    // from the file.
    EXPECT_EQ(QueryBySubject(SidIdentity(12), kFinger), S_OK);
    EXPECT_TRUE(log.Has("StorageAdapterQueryBySubject",
                        "not support NotifySensorMode IoControl. LastErr: 31"));
    EXPECT_EQ(Context()->m_bSecureConnect, 0u);
}

TEST_F(FailureRules, EraseWithoutAFileStillClearsThisHostsTemplates) {
    qorsim::SimConfig config;
    config.hostUuidFlag = true;
    ASSERT_EQ(Attach(config), S_OK);
    CreateAndOpen();
    qorsim::HostUuid other = config.hostUuid;
    // Flipping all bits of one byte makes the UUID differ from this host's whatever it was.
    other[0] ^= 0xFF;
    ASSERT_EQ(sim->SeedTemplate(0, ChipTemplate(GuidIdentity(), kFinger)), ERROR_SUCCESS);
    ASSERT_EQ(sim->SeedTemplate(1, ChipTemplate(GuidIdentity(9), kFinger, other)), ERROR_SUCCESS);
    // Only the file goes and its folder stays, so erase goes on to the chip and succeeds, where a
    // missing folder would stop it.
    fs::remove(DbFile());
    WINBIO_UUID id = kDatabaseId;
    const std::wstring path = DbPath();
    log.Mark();
    EXPECT_EQ(storage->EraseDatabase(&pipeline, &id, path.c_str(), L""), S_OK);
    EXPECT_TRUE(
        log.Has("StorageAdapterEraseDatabase", "File not exited, delete all template record."));
    const auto chip = sim->Templates();
    ASSERT_GE(chip.size(), 2u);
    EXPECT_FALSE(chip[0].inUse);
    // Slot 1 belongs to the other host. Without a file there are no records to go by, so the host
    // UUID alone decides what is deleted.
    EXPECT_TRUE(chip[1].inUse);
    EXPECT_FALSE(fs::exists(DbFile()));
}

// A chip deletion that fails ends the call with the driver failure's code and
// leaves the file as it was.
TEST_F(FailureRules, AFailedChipDeletionEndsTheCallAndKeepsTheFile) {
    struct ErrorClass {
        DWORD error;
        HRESULT expected;
    };
    // Both ways of reporting a cancelled request become WINBIO_E_CANCELED, while a general failure
    // becomes a device failure.
    const ErrorClass classes[] = {{ERROR_GEN_FAILURE, WINBIO_E_DEVICE_FAILURE},
                                  {ERROR_OPERATION_ABORTED, WINBIO_E_CANCELED},
                                  {ERROR_CANCELLED, WINBIO_E_CANCELED}};
    for (const ErrorClass& failure : classes) {
        SCOPED_TRACE(failure.error);
        qorsim::SimConfig config;
        config.hostUuidFlag = true;
        // From the second round on, the last one has to be undone first: Attach refuses a pipeline
        // that still has a context, and the database is to be created from nothing. The handle is
        // closed only after Detach.
        if (pipeline.StorageContext != nullptr) {
            ASSERT_EQ(storage->Detach(&pipeline), S_OK);
            CloseHandle(pipeline.SensorHandle);
            fs::remove(DbFile());
        }
        ASSERT_EQ(Attach(config), S_OK);
        CreateAndOpen();
        ASSERT_EQ(AddRecord(GuidIdentity(), kFinger), S_OK);
        ASSERT_EQ(sim->SeedTemplate(0, ChipTemplate(GuidIdentity(), kFinger)), ERROR_SUCCESS);
        const Bytes file = ReadDbFile();

        // Everything of this host: the table is read (1), then slot 0 deleted (2).
        sim->FailRequest(2, failure.error);
        EXPECT_EQ(DeleteRecord(WildcardIdentity(), WINBIO_SUBTYPE_ANY), failure.expected);
        // An unchanged file shows that no record is dropped from it ahead of the chip deletion.
        // Otherwise the template would stay on the chip with no record for it.
        EXPECT_EQ(ReadDbFile(), file);
        EXPECT_TRUE(sim->Templates()[0].inUse);

        // Erase: the table is read (1), then slot 0 deleted (2).
        ASSERT_EQ(storage->ClearContext(&pipeline), S_OK);
        // Armed again because the deletion above used up the first failure, and the count starts
        // over at 1.
        sim->FailRequest(2, failure.error);
        WINBIO_UUID id = kDatabaseId;
        const std::wstring path = DbPath();
        log.Mark();
        EXPECT_EQ(storage->EraseDatabase(&pipeline, &id, path.c_str(), L""), failure.expected);
        EXPECT_TRUE(log.Has("StorageAdapterEraseDatabase", "DeleteRecord IoControl fail. LastErr:" +
                                                               std::to_string(failure.error)));
        EXPECT_TRUE(sim->Templates()[0].inUse);
    }
}

TEST(DatabaseFileUnit, AFileWithoutAPathIsNeverWritten) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // Cleared first, so that the code read below can only come from the refused write.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteDatabaseFile(std::wstring(), bytes, sizeof(bytes), Replace::Existing));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(DatabaseFileUnit, ASlotPastTheImageIsNone) {
    // Exactly two slots, so index 1 is the last valid one and index 2, equal to the count, is the
    // first that must give null.
    uint8_t bytes[2 * sizeof(DatabaseSlot)] = {};
    const DatabaseImage image(bytes, sizeof(bytes));
    ASSERT_EQ(image.SlotCount(), 2u);
    EXPECT_NE(image.Slot(1), nullptr);
    EXPECT_EQ(image.Slot(2), nullptr);
}

}  // namespace
}  // namespace storagetest
