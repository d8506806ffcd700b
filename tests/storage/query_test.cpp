// The queries and the record cursor: which records each query selects, the
// account SID a query remembers, the cursor's walk and its end, and the
// records handed out.
#include <cstring>
#include <filesystem>

#include "chip_journal.h"
#include "foundation/ioctl_codes.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

// Runs the storage adapter's subject and content queries over database files whose slots the tests
// fill themselves. A test opens a database, writes records to chosen slot numbers, queries, and
// then checks the returned code, the slot numbers kept in the adapter context and the records
// fetched through the cursor. That context links the steps: it holds the result set, the
// remembered account SID and the file image that later subject queries reuse. So the slots have to
// be written before the first query, and the cursor is placed with FirstRecord before records are
// fetched.
constexpr const char* kBySubject = "StorageAdapterQueryBySubject";

// Looks straight into the adapter context where needed, because slot numbers and the remembered
// SID are not part of the records the storage interface hands out.
class Queries : public StorageFixture {
  protected:
    // An opened database on an empty chip; the records are then written into
    // the file, which the first query after a reset reads.
    void OpenWith(std::initializer_list<std::pair<size_t, DatabaseSlot>> used,
                  SIZE_T indexElementCount = 0, const qorsim::SimConfig& config = {}) {
        ASSERT_EQ(Attach(config), S_OK);
        // The element count is fixed here for the whole database. A content query that brings a
        // vector has to bring exactly this many elements.
        CreateAndOpen(indexElementCount);
        // Slots that are not listed stay value-initialised, which the queries treat as free. The
        // number in each pair is the slot index and must be below 10, since operator[] does not
        // check it.
        std::vector<DatabaseSlot> slots(10);
        for (const auto& [n, slot] : used) {
            slots[n] = slot;
        }
        WriteDbSlots(slots);
        // Drops the requests made while attaching and opening, so request counts in a test cover
        // only the calls it makes itself.
        sim->ClearJournal();
    }
    // Returns a copy of the slot numbers, so a later query does not change a result already taken.
    std::vector<ULONG> Selected() const { return Context()->m_QueryResult; }
    // Takes only as many bytes as the context says are valid; a remembered size of 0 gives an
    // empty vector.
    std::vector<uint8_t> RememberedSid() const {
        return std::vector<uint8_t>(Context()->m_AccountSid,
                                    Context()->m_AccountSid + Context()->m_AccountSidSize);
    }
    // The count is passed separately from the vector, so a test can make the two disagree. An
    // empty vector becomes a null pointer: {} with count 1 is a claimed element without data.
    HRESULT QueryByContent(uint8_t subFactor, std::vector<ULONG> vector, SIZE_T count) {
        return storage->QueryByContent(&pipeline, subFactor,
                                       vector.empty() ? nullptr : vector.data(), count);
    }
    HRESULT Current(WINBIO_STORAGE_RECORD& record) {
        return storage->GetCurrentRecord(&pipeline, &record);
    }
};

// Works on its own copy of the slot. The tests that use it open the database with one index
// element, to agree with the count set here.
DatabaseSlot WithVector(DatabaseSlot slot, ULONG element) {
    slot.IndexElementCount = 1;
    StoreIndexElement(element, slot.IndexVector);
    return slot;
}

const WINBIO_IDENTITY kSid = SidIdentity(28, 0x10);
const WINBIO_IDENTITY kSecure = SecureIdentity(0x40);
// Its sixteen bytes count up from 1, which makes the position of each byte visible when the GUID
// is decoded further down.
const WINBIO_IDENTITY kGuid = GuidIdentity(1);
// Four bytes shorter than the 28-byte account SID field, so a record that carries it shows how the
// rest of the field is filled.
const WINBIO_IDENTITY kOtherSid = SidIdentity(24, 0x60);

// One record of each identity type, and a second SID on finger 2.
struct Selection {
    const char* name;
    WINBIO_IDENTITY identity;
    uint8_t subFactor;
    // Goes into the simulated chip's secureConnectionMode before the adapter is attached.
    uint8_t secureMode;
    // Expected slot numbers in ascending order. An empty list also means that the query must
    // answer WINBIO_E_DATABASE_NO_RESULTS.
    std::vector<ULONG> selected;
    // How many sensor mode requests the query itself must send.
    size_t modeRequests;
};

// googletest finds this function through the argument's namespace and prints the case name in its
// messages instead of the bytes of the struct.
void PrintTo(const Selection& selection, std::ostream* out) {
    *out << selection.name;
}

class Selections : public Queries, public ::testing::WithParamInterface<Selection> {};

TEST_P(Selections, SelectTheRecordsOfTheRule) {
    const Selection& selection = GetParam();
    qorsim::SimConfig config;
    config.secureConnectionMode = selection.secureMode;
    // Slot 3 is left free on purpose: a selected 4 can then only be a slot number, not a position
    // among the four used records.
    OpenWith({{0, RecordSlot(kSid, 1)},
              {1, RecordSlot(kSecure, 2)},
              {2, RecordSlot(kGuid, 2)},
              {4, RecordSlot(kOtherSid, 2)}},
             0, config);
    EXPECT_EQ(QueryBySubject(selection.identity, selection.subFactor),
              selection.selected.empty() ? WINBIO_E_DATABASE_NO_RESULTS : S_OK);
    EXPECT_EQ(Selected(), selection.selected);
    EXPECT_EQ(Context()->m_RecordCount, selection.selected.size());
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_NOTIFYSENSORMODE), selection.modeRequests);
}

// Sub-factor 0xFF stands for any finger. For finger 2 the records in slots 1, 2 and 4 qualify,
// hence three mode requests, although only slot 4 holds the SID. With mode 1 that match is dropped
// and the result is empty. Over any finger the mode is not asked for, so slot 4 is selected even
// then. The last argument turns the case names into test names, which must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Rules, Selections,
    ::testing::Values(
        // Secure identity records are not found by the wildcard over every finger.
        Selection{"WildcardAnyFinger", WildcardIdentity(), 0xFF, 0, {0, 2, 4}, 0},
        Selection{"WildcardFingerTwo", WildcardIdentity(), 2, 0, {1, 2, 4}, 0},
        Selection{"GuidAnyFinger", kGuid, 0xFF, 0, {2}, 0},
        Selection{"GuidOtherFinger", kGuid, 1, 0, {}, 0},
        Selection{"SecureIdFingerTwo", kSecure, 2, 0, {1}, 0},
        // A SID on a finger asks the sensor's mode once per record of that finger.
        Selection{"SidFingerTwo", kOtherSid, 2, 0, {4}, 3},
        Selection{"SidFingerTwoSecureMode", kOtherSid, 2, 1, {}, 3},
        Selection{"SidAnyFingerSecureMode", kOtherSid, 0xFF, 1, {4}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A SID query on one finger goes on with the last known sensor mode when the
// mode request fails, however it fails: on a chip in the secure mode that no
// answer has told yet, the SID's record is still selected.
struct ModeFault {
    const char* name;
    DWORD error;  // 0: an empty answer instead
};

class ModeFaults : public Queries, public ::testing::WithParamInterface<ModeFault> {};

TEST_P(ModeFaults, KeepTheLastKnownMode) {
    qorsim::SimConfig config;
    config.secureConnectionMode = 1;
    OpenWith(
        {{1, RecordSlot(kSecure, 2)}, {2, RecordSlot(kGuid, 2)}, {4, RecordSlot(kOtherSid, 2)}}, 0,
        config);
    constexpr uint32_t kModeRequests = 3;  // one per record of finger 2
    if (GetParam().error != 0) {
        sim->FailNext(IOCTL_VENDOR_NOTIFYSENSORMODE, GetParam().error, kModeRequests);
    } else {
        sim->AnswerShort(IOCTL_VENDOR_NOTIFYSENSORMODE, 0, kModeRequests);
    }
    EXPECT_EQ(QueryBySubject(kOtherSid, 2), S_OK);
    EXPECT_EQ(Selected(), std::vector<ULONG>{4});
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_NOTIFYSENSORMODE), kModeRequests);
}

INSTANTIATE_TEST_SUITE_P(Faults, ModeFaults,
                         ::testing::Values(ModeFault{"NotSupported", ERROR_NOT_SUPPORTED},
                                           ModeFault{"DeviceFailure", ERROR_GEN_FAILURE},
                                           ModeFault{"Cancelled", ERROR_OPERATION_ABORTED},
                                           ModeFault{"EmptyAnswer", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A SID query that finds nothing remembers the SID; a GUID record added
// afterwards carries it.
TEST_F(Queries, AnUnsuccessfulSidQueryIsRememberedForNewRecords) {
    qorsim::SimConfig config;
    // Slot 0 holds exactly the SID and finger asked for. Mode 1 is what makes the query come back
    // empty, and only an unsuccessful query is being tested here.
    config.secureConnectionMode = 1;
    OpenWith({{0, RecordSlot(kOtherSid, 2)}}, 0, config);
    ASSERT_EQ(QueryBySubject(kOtherSid, 2), WINBIO_E_DATABASE_NO_RESULTS);
    const std::vector<uint8_t> sid(kOtherSid.Value.AccountSid.Data,
                                   kOtherSid.Value.AccountSid.Data + 24);
    EXPECT_EQ(Context()->m_AccountSidSize, 24u);
    EXPECT_EQ(RememberedSid(), sid);

    // An unsuccessful GUID query leaves it alone.
    ASSERT_EQ(QueryBySubject(GuidIdentity(0x90), 0xFF), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_EQ(RememberedSid(), sid);

    ASSERT_EQ(AddRecord(kGuid, 3), S_OK);
    // Slot 0 is in use, so the new record lands in slot 1.
    const DatabaseSlot added = DbSlots()[1];
    EXPECT_EQ(added.AccountSidSize, 24u);
    EXPECT_EQ(std::vector<uint8_t>(added.AccountSid, added.AccountSid + 24), sid);
    // The remembered SID fills 24 of the 28 bytes; the other 4 must be zero.
    EXPECT_EQ(std::vector<uint8_t>(added.AccountSid + 24, added.AccountSid + 28),
              std::vector<uint8_t>(4, 0));
}

// Never more than the 28 bytes there is room for.
TEST_F(Queries, ALongSidIsRememberedAsAtMost28Bytes) {
    // With no records at all, both queries below are bound to be unsuccessful, which is what makes
    // the adapter remember their SIDs.
    OpenWith({});
    for (const ULONG size : {32u, 68u}) {
        SCOPED_TRACE(size);
        const WINBIO_IDENTITY longSid = SidIdentity(size, 0x21);
        ASSERT_EQ(QueryBySubject(longSid, 0xFF), WINBIO_E_DATABASE_NO_RESULTS);
        EXPECT_EQ(Context()->m_AccountSidSize, 28u);
        EXPECT_EQ(RememberedSid(), std::vector<uint8_t>(longSid.Value.AccountSid.Data,
                                                        longSid.Value.AccountSid.Data + 28));
    }
}

// A SID longer than the 32-byte identity value equals no stored value, even
// when the bytes after the value in the slot happen to continue it.
TEST_F(Queries, ASidLongerThanTheIdentityValueMatchesNothing) {
    const WINBIO_IDENTITY longSid = SidIdentity(40, 1);
    DatabaseSlot slot = RecordSlot(SidIdentity(32, 1), 1);
    const uint8_t* sid = longSid.Value.AccountSid.Data;
    // Continues the SID through the fields behind the 32-byte value: byte 32 goes into the size
    // field and bytes 33 to 39 into the account SID, 32 + 1 + 7 = 40. A comparison of 40 bytes
    // starting at the value would run on into these fields and wrongly match.
    slot.AccountSidSize = sid[32];
    std::memcpy(slot.AccountSid, sid + 33, 7);
    OpenWith({{3, slot}});
    // Shows first that the slot can be found by its true 32-byte SID despite the altered fields,
    // so the empty answers below are due to the length alone.
    EXPECT_EQ(QueryBySubject(SidIdentity(32, 1), 0xFF), S_OK);
    EXPECT_EQ(Selected(), std::vector<ULONG>{3});
    EXPECT_EQ(QueryBySubject(longSid, 0xFF), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_EQ(QueryBySubject(longSid, 1), WINBIO_E_DATABASE_NO_RESULTS);
    // The slot 3 found earlier is gone: an unsuccessful query empties the result set.
    EXPECT_TRUE(Selected().empty());
}

TEST_F(Queries, ContentWithoutAVectorSelectsEveryUsedRecord) {
    DatabaseSlot neither = RecordSlot(kGuid, 3);
    // Neither 0 nor 1. Only a slot whose InUse is 1 counts as used, so slot 7 must be missing from
    // both results.
    neither.InUse = 2;
    OpenWith({{1, RecordSlot(kSecure, 2)}, {5, RecordSlot(kSid, 1)}, {7, neither}});
    // Unlike the subject wildcard over any finger, this query does select the secure identity
    // record in slot 1.
    EXPECT_EQ(QueryByContent(0xFF, {}, 0), S_OK);
    EXPECT_EQ(Selected(), (std::vector<ULONG>{1, 5}));
    EXPECT_EQ(QueryByContent(1, {}, 0), S_OK);
    EXPECT_EQ(Selected(), std::vector<ULONG>{5});
}

TEST_F(Queries, ContentSelectsByFingerAndVector) {
    // Finger 1 alone would give slots 0 and 3, and element 8 alone gives slots 2 and 3. Only the
    // two together single out slot 3.
    OpenWith({{0, WithVector(RecordSlot(kSid, 1), 7)},
              {2, WithVector(RecordSlot(kSecure, 2), 8)},
              {3, WithVector(RecordSlot(kGuid, 1), 8)}},
             1);
    EXPECT_EQ(QueryByContent(0xFF, {8}, 1), S_OK);
    EXPECT_EQ(Selected(), (std::vector<ULONG>{2, 3}));
    EXPECT_EQ(QueryByContent(1, {8}, 1), S_OK);
    EXPECT_EQ(Selected(), std::vector<ULONG>{3});
    // Finger 2 and element 7 both occur, but in different records, and one record has to satisfy
    // both.
    EXPECT_EQ(QueryByContent(2, {7}, 1), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_TRUE(Selected().empty());
}

// Refused vectors: the file is not opened and the result set stays.
TEST_F(Queries, RefusedVectorsAreRefusedBeforeTheFileIsRead) {
    struct Refused {
        const char* name;
        // The element count the database is created with, against which the query's count is
        // compared.
        SIZE_T databaseCount;
        std::vector<ULONG> vector;
        SIZE_T count;
        HRESULT expected;
    };
    // In the first case the query's 2 elements differ from the database's 1. In the others the
    // counts agree, so the refusal comes from the null vector, or from five elements where a slot
    // has room for four.
    const Refused cases[] = {
        {"CountDiffers", 1, {1, 2}, 2, WINBIO_E_DATABASE_BAD_INDEX_VECTOR},
        {"CountWithoutVector", 1, {}, 1, E_INVALIDARG},
        {"FiveElements", 5, {1, 2, 3, 4, 5}, 5, E_INVALIDARG},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.name);
        OpenWith({{4, RecordSlot(kSid, 1)}}, refused.databaseCount);
        // Puts slot 4 into the result set, so that the check after the refused query can tell an
        // untouched result from an emptied one.
        ASSERT_EQ(QueryBySubject(kSid, 0xFF), S_OK);
        // Created after the successful query, which reads the file itself, so that only the
        // refused query's opens are counted.
        const FileCallScope files(folder);
        EXPECT_EQ(QueryByContent(0xFF, refused.vector, refused.count), refused.expected);
        EXPECT_EQ(files.Opens(), 0u);
        EXPECT_EQ(Selected(), std::vector<ULONG>{4});
        // The next round attaches and creates a database again. The file has to go as well,
        // because creating over an existing one answers WINBIO_E_DATABASE_ALREADY_EXISTS.
        ASSERT_EQ(storage->Detach(&pipeline), S_OK);
        CloseHandle(pipeline.SensorHandle);
        pipeline.SensorHandle = INVALID_HANDLE_VALUE;
        std::filesystem::remove(DbFile());
    }
}

TEST_F(Queries, TheCursorWalksTheResultInSlotOrderAndStaysAtTheEnd) {
    // Listed with slot 4 first; the result must still be in slot order, so the SID in slot 1 comes
    // before the GUID in slot 4.
    OpenWith({{4, RecordSlot(kGuid, 2)}, {1, RecordSlot(kSid, 2)}});
    ASSERT_EQ(QueryBySubject(WildcardIdentity(), 2), S_OK);
    EXPECT_EQ(Selected(), (std::vector<ULONG>{1, 4}));
    SIZE_T count = 0;
    EXPECT_EQ(storage->GetRecordCount(&pipeline, &count), S_OK);
    EXPECT_EQ(count, 2u);

    WINBIO_STORAGE_RECORD record{};
    ASSERT_EQ(storage->FirstRecord(&pipeline), S_OK);
    ASSERT_EQ(Current(record), S_OK);
    EXPECT_EQ(record.Identity->Type, static_cast<ULONG>(WINBIO_ID_TYPE_SID));
    ASSERT_EQ(storage->NextRecord(&pipeline), S_OK);
    ASSERT_EQ(Current(record), S_OK);
    EXPECT_EQ(record.Identity->Type, static_cast<ULONG>(WINBIO_ID_TYPE_GUID));
    // Stepping off the last record already reports the end. Repeating the step changes nothing,
    // and there is no current record there.
    EXPECT_EQ(storage->NextRecord(&pipeline), WINBIO_E_DATABASE_NO_MORE_RECORDS);
    EXPECT_EQ(storage->NextRecord(&pipeline), WINBIO_E_DATABASE_NO_MORE_RECORDS);
    EXPECT_EQ(Current(record), WINBIO_E_DATABASE_NO_MORE_RECORDS);

    // Rewinding works from the end without another query.
    ASSERT_EQ(storage->FirstRecord(&pipeline), S_OK);
    ASSERT_EQ(Current(record), S_OK);
    EXPECT_EQ(record.Identity->Type, static_cast<ULONG>(WINBIO_ID_TYPE_SID));

    // A new query keeps the cursor: past a smaller result it is at the end.
    ASSERT_EQ(storage->NextRecord(&pipeline), S_OK);
    // The cursor stands at position 1 and the new result has only position 0, slot 1. Callers
    // therefore need FirstRecord after a query before they read its records.
    ASSERT_EQ(QueryBySubject(kSid, 2), S_OK);
    EXPECT_EQ(Current(record), WINBIO_E_DATABASE_NO_MORE_RECORDS);
}

TEST_F(Queries, AnEmptyResultAnswersNoResults) {
    OpenWith({});
    EXPECT_EQ(QueryBySubject(WildcardIdentity(), 0xFF), WINBIO_E_DATABASE_NO_RESULTS);
    // Starts at a value other than 0, to show that the count is written even though the call
    // fails.
    SIZE_T count = 5;
    WINBIO_STORAGE_RECORD record{};
    EXPECT_EQ(storage->GetRecordCount(&pipeline, &count), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_EQ(count, 0u);
    // With an empty result the cursor calls answer NO_RESULTS, which keeps this case apart from
    // NO_MORE_RECORDS at the end of a filled one.
    EXPECT_EQ(storage->FirstRecord(&pipeline), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_EQ(storage->NextRecord(&pipeline), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_EQ(Current(record), WINBIO_E_DATABASE_NO_RESULTS);
}

TEST_F(Queries, CurrentRecordDecodesSidAndGuidWithoutBlobs) {
    DatabaseSlot sid = RecordSlot(kSid, 1);
    DatabaseSlot guid = RecordSlot(kGuid, 2);
    for (DatabaseSlot* slot : {&sid, &guid}) {
        slot->IndexElementCount = 2;
        // Four different bytes, so any mix-up of the byte order shows. The second element starts 4
        // bytes further on.
        StoreIndexElement(0x0A0B0C0D, slot->IndexVector);
        StoreIndexElement(6, slot->IndexVector + 4);
    }
    OpenWith({{0, sid}, {1, guid}}, 2);
    ASSERT_EQ(QueryByContent(0xFF, {0x0A0B0C0D, 6}, 2), S_OK);
    ASSERT_EQ(storage->FirstRecord(&pipeline), S_OK);

    WINBIO_STORAGE_RECORD record{};
    record.TemplateBlob = reinterpret_cast<PUCHAR>(&record);  // must be cleared
    // A leftover size, like the pointer above: neither record has blobs, so the adapter must
    // overwrite both members rather than leave them alone.
    record.PayloadBlobSize = 99;
    ASSERT_EQ(Current(record), S_OK);
    ASSERT_NE(record.Identity, nullptr);
    EXPECT_EQ(record.Identity->Type, static_cast<ULONG>(WINBIO_ID_TYPE_SID));
    EXPECT_EQ(record.Identity->Value.AccountSid.Size, 28u);
    EXPECT_EQ(std::vector<uint8_t>(record.Identity->Value.AccountSid.Data,
                                   record.Identity->Value.AccountSid.Data + 28),
              std::vector<uint8_t>(kSid.Value.AccountSid.Data, kSid.Value.AccountSid.Data + 28));
    EXPECT_EQ(record.SubFactor, 1u);
    EXPECT_EQ(record.TemplateBlob, nullptr);
    EXPECT_EQ(record.TemplateBlobSize, 0u);
    EXPECT_EQ(record.PayloadBlob, nullptr);
    EXPECT_EQ(record.PayloadBlobSize, 0u);
    EXPECT_EQ(record.IndexElementCount, 2u);
    ASSERT_NE(record.IndexVector, nullptr);
    EXPECT_EQ(record.IndexVector[0], 0x0A0B0C0Du);
    EXPECT_EQ(record.IndexVector[1], 6u);

    ASSERT_EQ(storage->NextRecord(&pipeline), S_OK);
    ASSERT_EQ(Current(record), S_OK);
    const WINBIO_UUID& guidValue = record.Identity->Value.TemplateGuid;
    EXPECT_EQ(record.Identity->Type, static_cast<ULONG>(WINBIO_ID_TYPE_GUID));
    // The stored bytes 1 to 16 are read with the high byte first: 1, 2, 3, 4 give 0x01020304, 5
    // and 6 give 0x0506, 7 and 8 give 0x0708. Copying them unchanged on a little-endian machine
    // would give 0x04030201 for Data1.
    EXPECT_EQ(guidValue.Data1, 0x01020304u);
    EXPECT_EQ(guidValue.Data2, 0x0506u);
    EXPECT_EQ(guidValue.Data3, 0x0708u);
    EXPECT_EQ(std::vector<uint8_t>(guidValue.Data4, guidValue.Data4 + 8),
              (std::vector<uint8_t>{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(record.SubFactor, 2u);
}

// A database without index elements hands out a vector whose first element is
// 0, never what an earlier record of a database with elements left there.
TEST_F(Queries, CurrentRecordWithoutElementsLendsAZeroedVector) {
    OpenWith({{2, WithVector(RecordSlot(kSid, 1), 0x0A0B0C0D)}}, 1);
    WINBIO_STORAGE_RECORD record{};
    ASSERT_EQ(QueryBySubject(kSid, 1), S_OK);
    ASSERT_EQ(storage->FirstRecord(&pipeline), S_OK);
    ASSERT_EQ(Current(record), S_OK);
    // Makes sure a non-zero element was really handed out before; otherwise the zero expected
    // later would prove nothing.
    ASSERT_EQ(record.IndexVector[0], 0x0A0B0C0Du);

    // The same attachment given a database of no index elements.
    ASSERT_EQ(Create(0), WINBIO_E_DATABASE_ALREADY_EXISTS);
    ASSERT_EQ(storage->QueryByContent(&pipeline, WINBIO_SUBTYPE_ANY, nullptr, 0), S_OK);
    ASSERT_EQ(storage->FirstRecord(&pipeline), S_OK);
    log.Mark();
    ASSERT_EQ(Current(record), S_OK);
    EXPECT_EQ(record.IndexElementCount, 0u);
    ASSERT_NE(record.IndexVector, nullptr);
    EXPECT_EQ(record.IndexVector[0], 0u);
    EXPECT_TRUE(log.Has("StorageAdapterGetCurrentRecord",
                        "RecordContents SubFactor: 0x1 IndexVector: 0 0 0 0"));
}

TEST_F(Queries, CurrentRecordLendsTheStoredBlobs) {
    OpenWith({});
    // The record goes in through AddRecord, so the blobs fetched later have passed through the
    // adapter's own storing and reading.
    ASSERT_EQ(AddRecord(kSecure, 4, {}, {1, 2, 3}, {9}), S_OK);
    ASSERT_EQ(QueryBySubject(kSecure, 4), S_OK);
    ASSERT_EQ(storage->FirstRecord(&pipeline), S_OK);
    WINBIO_STORAGE_RECORD record{};
    ASSERT_EQ(Current(record), S_OK);
    EXPECT_EQ(record.Identity->Type, static_cast<ULONG>(WINBIO_ID_TYPE_SECURE_ID));
    // The sizes are asserted before the blobs are read, so a wrong size ends the test instead of
    // reading past the data.
    ASSERT_EQ(record.TemplateBlobSize, 3u);
    EXPECT_EQ(Bytes(record.TemplateBlob, record.TemplateBlob + 3), (Bytes{1, 2, 3}));
    ASSERT_EQ(record.PayloadBlobSize, 1u);
    EXPECT_EQ(record.PayloadBlob[0], 9u);
    EXPECT_EQ(record.IndexElementCount, 0u);
}

// Until a reset, later subject queries work on the image read by the first.
TEST_F(Queries, ASecondSubjectQueryDoesNotReadTheFile) {
    OpenWith({{2, RecordSlot(kGuid, 5)}});
    ASSERT_EQ(QueryBySubject(kGuid, 0xFF), S_OK);
    // From here on a query that opened the file would fail, as the last check of this test shows.
    std::filesystem::remove(DbFile());
    log.Mark();
    // Asks for finger 5 instead of any finger, so the selection is made anew from the image in
    // memory.
    EXPECT_EQ(QueryBySubject(kGuid, 5), S_OK);
    EXPECT_TRUE(log.Has(kBySubject, "QueryCount: 1 SubFactor: 0x5"));
    EXPECT_EQ(Selected(), std::vector<ULONG>{2});

    // After a reset the file is read again, and it is gone.
    ASSERT_EQ(storage->ClearContext(&pipeline), S_OK);
    EXPECT_EQ(QueryBySubject(kGuid, 5), WINBIO_E_DATABASE_READ_ERROR);
}

}  // namespace
}  // namespace storagetest
