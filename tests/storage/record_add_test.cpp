// AddRecord: the slot a record goes to, full and duplicate databases, the
// stored forms of identities and vectors, and records the slot has no room for
// refused before the file is touched.
#include <cstring>

#include "chip_journal.h"
#include <ostream>

#include "storage_fixture.h"

namespace storagetest {
namespace {

// Checks AddRecord by reading the database file back and comparing whole slots or the whole file.
// A test opens an empty database, may write slots directly into the file, adds records and then
// looks at the returned code, the stored bytes and the log. The file carries the state from call
// to call, so records written or added earlier decide which slot is free and what counts as a
// duplicate. Two parameterised suites hold the rule tables, one for duplicates and one for
// arguments that are refused, and in both a refusal must leave the file as it was.
constexpr const char* kAdd = "StorageAdapterAddRecord";

// Writing the file directly allows gaps and full databases to be set up without relying on
// AddRecord's own choice of slot.
class RecordAdd : public StorageFixture {
  protected:
    // A database opened on an empty chip; records are then written straight
    // into the file, which AddRecord reads on every call.
    void OpenDatabase(SIZE_T indexElementCount = 0, const qorsim::SimConfig& config = {}) {
        ASSERT_EQ(Attach(config), S_OK);
        CreateAndOpen(indexElementCount);
    }
    // Builds the full set of ten slots; numbers that are not listed stay free. A number is a slot
    // index and must be below 10.
    static std::vector<DatabaseSlot> Slots(
        std::initializer_list<std::pair<size_t, DatabaseSlot>> used) {
        std::vector<DatabaseSlot> slots(10);
        for (const auto& [n, slot] : used) {
            slots[n] = slot;
        }
        return slots;
    }
};

TEST_F(RecordAdd, GoesToTheLowestFreeSlot) {
    OpenDatabase();
    // Leaves slot 1 free between two used ones, with more free slots from 3 on, so appending after
    // the last record would be noticed.
    WriteDbSlots(Slots(
        {{0, RecordSlot(SidIdentity(28, 0x10), 1)}, {2, RecordSlot(SidIdentity(28, 0x30), 1)}}));
    const WINBIO_IDENTITY added = GuidIdentity(0x50);
    ASSERT_EQ(AddRecord(added, 2), S_OK);
    // The cursor is the byte offset of the slot in the file: position 1 times 124 bytes.
    EXPECT_TRUE(log.Has(kAdd, "Position:1 DatabaseCursor:124"));
    const std::vector<DatabaseSlot> slots = DbSlots();
    ASSERT_EQ(slots.size(), 10u);
    // Compares every byte of the slot, including the fields this record does not use.
    EXPECT_EQ(SlotBytes(slots[1]), SlotBytes(RecordSlot(added, 2)));
    EXPECT_EQ(SlotBytes(slots[3]), FreeSlotBytes());
}

TEST_F(RecordAdd, AFullDatabaseIsRefusedUnchanged) {
    OpenDatabase();
    std::vector<DatabaseSlot> slots(10);
    for (size_t n = 0; n < slots.size(); ++n) {
        // Each slot gets a different SID, and the GUID added below equals none of them, so lack of
        // room is the only possible reason for the refusal.
        slots[n] = RecordSlot(SidIdentity(28, static_cast<uint8_t>(0x10 + n)), 1);
    }
    WriteDbSlots(slots);
    const Bytes before = ReadDbFile();
    EXPECT_EQ(AddRecord(GuidIdentity(), 2), WINBIO_E_DATABASE_FULL);
    EXPECT_TRUE(log.Has(kAdd, "DatabaseRecordCount:10"));
    EXPECT_EQ(ReadDbFile(), before);
}

TEST_F(RecordAdd, AChipWithoutSlotsIsAlwaysFull) {
    qorsim::SimConfig config;
    // A chip without slots gives a database without slots: the file stays at zero bytes, and even
    // the first record finds it full.
    config.slotCount = 0;
    OpenDatabase(0, config);
    EXPECT_EQ(AddRecord(GuidIdentity(), 2), WINBIO_E_DATABASE_FULL);
    EXPECT_EQ(AddRecord(WildcardIdentity(), 1), WINBIO_E_DATABASE_FULL);
    EXPECT_EQ(ReadDbFile(), Bytes{});
}

// One record of the identity is stored on sub-factor 1; the same identity is
// added again on the same finger, another finger, and any finger.
struct DuplicateCase {
    const char* name;
    // The finger of the second add; the first one uses finger 1.
    uint8_t subFactor;
    bool refused;
};

// The suite's parameter is a tuple. googletest prints its elements one by one and uses this
// function for the second.
void PrintTo(const DuplicateCase& duplicate, std::ostream* out) {
    *out << duplicate.name;
}

class Duplicates : public RecordAdd,
                   public ::testing::WithParamInterface<std::tuple<ULONG, DuplicateCase>> {};

// The default branch serves the secure id, the only other type the suite passes. A type added to
// the table needs its own case here, or it would be tested as a secure id.
WINBIO_IDENTITY IdentityOfType(ULONG type) {
    switch (type) {
        case WINBIO_ID_TYPE_SID:
            return SidIdentity(28, 0x20);
        case WINBIO_ID_TYPE_GUID:
            return GuidIdentity(0x20);
        default:
            return SecureIdentity(0x20);
    }
}

TEST_P(Duplicates, SameFingerOrAnyFingerIsRefusedAnotherFingerAdded) {
    const auto& [type, duplicate] = GetParam();
    OpenDatabase();
    const WINBIO_IDENTITY identity = IdentityOfType(type);
    ASSERT_EQ(AddRecord(identity, 1), S_OK);
    // Taken after the first add, so the comparison also shows that the stored record survives the
    // refusal.
    const Bytes before = ReadDbFile();
    if (duplicate.refused) {
        EXPECT_EQ(AddRecord(identity, duplicate.subFactor), WINBIO_E_DUPLICATE_ENROLLMENT);
        EXPECT_EQ(ReadDbFile(), before);
    } else {
        EXPECT_EQ(AddRecord(identity, duplicate.subFactor), S_OK);
        // The first record occupies slot 0, so the accepted one is expected in slot 1.
        EXPECT_EQ(SlotBytes(DbSlots()[1]), SlotBytes(RecordSlot(identity, duplicate.subFactor)));
    }
}

// Three identity types times three fingers make nine tests, with names such as SidSameFinger and
// SecureIdAnyFinger.
INSTANTIATE_TEST_SUITE_P(
    Rules, Duplicates,
    ::testing::Combine(::testing::Values(ULONG{WINBIO_ID_TYPE_SID}, ULONG{WINBIO_ID_TYPE_GUID},
                                         ULONG{WINBIO_ID_TYPE_SECURE_ID}),
                       ::testing::Values(DuplicateCase{"SameFinger", 1, true},
                                         DuplicateCase{"OtherFinger", 2, false},
                                         DuplicateCase{"AnyFinger", 0xFF, true})),
    [](const auto& info) {
        const ULONG type = std::get<0>(info.param);
        const char* kind = type == WINBIO_ID_TYPE_SID    ? "Sid"
                           : type == WINBIO_ID_TYPE_GUID ? "Guid"
                                                         : "SecureId";
        return std::string(kind) + std::get<1>(info.param).name;
    });

TEST_F(RecordAdd, AnyFingerIsRefusedWhenStoredUnderAnotherFinger) {
    OpenDatabase();
    // Finger 7 instead of 1, so the refusal of 0xFF cannot depend on one particular finger.
    ASSERT_EQ(AddRecord(GuidIdentity(), 7), S_OK);
    EXPECT_EQ(AddRecord(GuidIdentity(), 0xFF), WINBIO_E_DUPLICATE_ENROLLMENT);
    // Sub-factor 0xFF is not refused in itself: another GUID is stored with it.
    EXPECT_EQ(AddRecord(GuidIdentity(2), 0xFF), S_OK);
}

TEST_F(RecordAdd, AGuidIsStoredAsItsBytesInOrder) {
    OpenDatabase();
    ASSERT_EQ(AddRecord(GuidIdentity(1), 2), S_OK);
    const DatabaseSlot slot = DbSlots()[0];
    // Slots number the types in their own way: 0 for a SID, 1 for a secure id, 2 for a GUID. These
    // are not the WINBIO_ID_TYPE values, where a SID is 3.
    EXPECT_EQ(slot.IdentityType, 2u);
    EXPECT_EQ(slot.IdentitySize, 16u);
    // A GUID fills 16 of the 32 value bytes; the other half must be zero.
    std::vector<uint8_t> expected(32, 0);
    for (uint8_t i = 0; i < 16; ++i) {
        expected[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_EQ(std::vector<uint8_t>(slot.IdentityValue, slot.IdentityValue + 32), expected);
}

// A SID record carries its SID twice; GUID and secure-id records added before
// any unsuccessful SID query carry the 28 zero bytes the context starts with.
TEST_F(RecordAdd, AccountSidFieldsByIdentityType) {
    OpenDatabase();
    const WINBIO_IDENTITY sid = SidIdentity(28, 0x10);
    ASSERT_EQ(AddRecord(sid, 1), S_OK);
    // Added after the SID record on purpose: storing a SID does not make the adapter remember it,
    // so this record and the next must not pick it up.
    ASSERT_EQ(AddRecord(GuidIdentity(), 2), S_OK);
    ASSERT_EQ(AddRecord(SecureIdentity(), 3), S_OK);
    const std::vector<DatabaseSlot> slots = DbSlots();
    const std::vector<uint8_t> sidBytes(sid.Value.AccountSid.Data, sid.Value.AccountSid.Data + 28);
    EXPECT_EQ(slots[0].IdentityType, 0u);
    EXPECT_EQ(slots[0].IdentitySize, 28u);
    EXPECT_EQ(std::vector<uint8_t>(slots[0].IdentityValue, slots[0].IdentityValue + 28), sidBytes);
    EXPECT_EQ(slots[0].AccountSidSize, 28u);
    EXPECT_EQ(std::vector<uint8_t>(slots[0].AccountSid, slots[0].AccountSid + 28), sidBytes);
    for (const size_t n : {1u, 2u}) {
        EXPECT_EQ(slots[n].AccountSidSize, 28u) << "slot " << n;
        EXPECT_EQ(std::vector<uint8_t>(slots[n].AccountSid, slots[n].AccountSid + 28),
                  std::vector<uint8_t>(28, 0))
            << "slot " << n;
    }
    EXPECT_EQ(slots[2].IdentityType, 1u);
    EXPECT_EQ(slots[2].IdentitySize, 32u);
}

TEST_F(RecordAdd, IndexElementsAreStoredBigEndian) {
    OpenDatabase(1);
    ASSERT_EQ(AddRecord(GuidIdentity(), 2, {0x01020304}), S_OK);
    const DatabaseSlot slot = DbSlots()[0];
    EXPECT_EQ(slot.IndexElementCount, 1u);
    // The high byte of 0x01020304 comes first, and the 12 bytes of the three unused elements are
    // zero.
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(slot.IndexVector, slot.IndexVector + 16), expected);
}

TEST_F(RecordAdd, AWildcardKeepsOnlyInUseAndSubFactor) {
    OpenDatabase(1);
    // The single index element is needed because the count must equal the database's 1. The
    // element and both blobs are accepted and then dropped.
    ASSERT_EQ(AddRecord(WildcardIdentity(), 3, {9}, {1, 2, 3}, {4, 5}), S_OK);
    // What is not set below stays zero, so the comparison fails if any part of the identity,
    // vector or blobs reaches the slot.
    DatabaseSlot expected{};
    expected.InUse = 1;
    expected.SubFactor = 3;
    EXPECT_EQ(SlotBytes(DbSlots()[0]), SlotBytes(expected));
}

// Records refused by their arguments: the file is neither opened nor changed.
struct RefusedRecord {
    const char* name;
    // The count the database is created with; indexElements is the count the record claims.
    ULONG databaseIndexElements;
    WINBIO_IDENTITY identity;
    size_t indexElements;
    // This flag and the two for the blobs are separate from the sizes, so that a case can claim a
    // size while its pointer is null.
    bool vectorGiven;
    size_t templateSize;
    bool templateGiven;
    size_t payloadSize;
    bool payloadGiven;
    HRESULT expected;
};

void PrintTo(const RefusedRecord& record, std::ostream* out) {
    *out << record.name;
}

class RefusedRecords : public RecordAdd, public ::testing::WithParamInterface<RefusedRecord> {};

TEST_P(RefusedRecords, AreRefusedBeforeTheFileIsTouched) {
    const RefusedRecord& refused = GetParam();
    OpenDatabase(refused.databaseIndexElements);
    const Bytes before = ReadDbFile();
    // One element more than claimed, here and for the blobs, because data() of an empty vector may
    // be null and a null pointer must come only from the flags.
    std::vector<ULONG> vector(refused.indexElements + 1, 7);
    std::vector<UCHAR> templateBlob(refused.templateSize + 1, 0xAB);
    std::vector<UCHAR> payloadBlob(refused.payloadSize + 1, 0xCD);
    // The record points to a writable identity, while the test parameter is const, so a copy is
    // used.
    WINBIO_IDENTITY identity = refused.identity;
    WINBIO_STORAGE_RECORD record{};
    record.Identity = &identity;
    record.SubFactor = 1;
    record.IndexElementCount = refused.indexElements;
    record.IndexVector = refused.vectorGiven ? vector.data() : nullptr;
    record.TemplateBlobSize = refused.templateSize;
    record.TemplateBlob = refused.templateGiven ? templateBlob.data() : nullptr;
    record.PayloadBlobSize = refused.payloadSize;
    record.PayloadBlob = refused.payloadGiven ? payloadBlob.data() : nullptr;

    // Starts counting only after the database has been created and opened, which leaves just the
    // opens made by AddRecord.
    const FileCallScope files(folder);
    EXPECT_EQ(storage->AddRecord(&pipeline, &record), refused.expected);
    EXPECT_EQ(files.Opens(), 0u);
    EXPECT_EQ(ReadDbFile(), before);
}

const WINBIO_IDENTITY kGuid = GuidIdentity();

// Apart from CountDiffersVectorMissing, each case listed breaks a single rule, so its code cannot
// come from another check. The sizes lie just past the limits: 21 bytes against 20 for a blob,
// five elements against four.
std::vector<RefusedRecord> RefusedRecordCases() {
    std::vector<RefusedRecord> cases = {
        RefusedRecord{"TemplateSizeWithoutBlob", 0, kGuid, 0, false, 5, false, 0, false,
                      E_INVALIDARG},
        RefusedRecord{"PayloadSizeWithoutBlob", 0, kGuid, 0, false, 0, false, 5, false,
                      E_INVALIDARG},
        // The count is compared before the missing vector is noticed.
        RefusedRecord{"CountDiffersVectorMissing", 0, kGuid, 1, false, 0, false, 0, false,
                      WINBIO_E_DATABASE_BAD_INDEX_VECTOR},
        RefusedRecord{"VectorMissing", 1, kGuid, 1, false, 0, false, 0, false, E_INVALIDARG},
        // Well formed, but longer than the record's account SID field.
        RefusedRecord{"SidOf32Bytes", 0, SidIdentity(32), 0, false, 0, false, 0, false,
                      E_INVALIDARG},
        RefusedRecord{"TemplateBlobAbove20Bytes", 0, kGuid, 0, false, 21, true, 0, false,
                      E_INVALIDARG},
        RefusedRecord{"PayloadBlobAbove20Bytes", 0, kGuid, 0, false, 0, false, 21, true,
                      E_INVALIDARG},
        RefusedRecord{"FiveIndexElements", 5, kGuid, 5, true, 0, false, 0, false, E_INVALIDARG},
        RefusedRecord{"NullIdentityType", 0, WINBIO_IDENTITY{}, 0, false, 0, false, 0, false,
                      E_INVALIDARG},
    };
    // The malformed SIDs come from a shared list, so an entry added there is tested here too. Its
    // name becomes part of a test name and must differ from the names above.
    for (const NamedIdentity& sid : MalformedSids()) {
        cases.push_back(
            RefusedRecord{sid.name, 0, sid.identity, 0, false, 0, false, 0, false, E_INVALIDARG});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedRecords, ::testing::ValuesIn(RefusedRecordCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The blobs a record brings are logged as they come (20 bytes, zeros standing
// in for a shorter blob), and only the ones it brings.
TEST_F(RecordAdd, OnlyTheBlobsGivenAreLogged) {
    OpenDatabase();
    ASSERT_EQ(AddRecord(GuidIdentity(), 1, {}, Bytes{0xAB, 0xCD, 0xEF}), S_OK);
    // Three bytes make 6 hex digits, and 34 zeros fill them up to 40 digits, which is 20 bytes.
    EXPECT_TRUE(log.Has(kAdd, "TemplateBlobSize: 3 TemplateBlob: abcdef" + std::string(34, '0')));
    EXPECT_FALSE(log.Contains("PayloadBlobSize: "));
    const DatabaseSlot stored = DbSlots()[0];
    EXPECT_EQ(Bytes(stored.TemplateBlob, stored.TemplateBlob + 3), (Bytes{0xAB, 0xCD, 0xEF}));

    // The first add logged a template blob. Without the mark, the last check of this test would
    // find that line.
    log.Mark();
    // Uses another GUID, since the first one on the same finger would be refused as a duplicate.
    ASSERT_EQ(AddRecord(GuidIdentity(0x60), 1, {}, {}, Bytes{0x12}), S_OK);
    EXPECT_TRUE(log.Has(kAdd, "PayloadBlobSize: 1 PayloadBlob: 12" + std::string(38, '0')));
    EXPECT_FALSE(log.Contains("TemplateBlobSize: "));
}

// The largest records that fit are taken whole.
TEST_F(RecordAdd, RecordsThatJustFitAreStoredWhole) {
    OpenDatabase(4);
    const Bytes blob(20, 0x5A);
    // A secure id takes all 32 bytes of the identity value, so the identity, the vector and both
    // blobs are at their limits together.
    ASSERT_EQ(AddRecord(SecureIdentity(), 4, {1, 2, 3, 4}, blob, blob), S_OK);
    const DatabaseSlot slot = DbSlots()[0];
    EXPECT_EQ(slot.IndexElementCount, 4u);
    // The last byte of the 16-byte vector is the low byte of the fourth element, whose value is 4.
    EXPECT_EQ(slot.IndexVector[15], 4u);
    EXPECT_EQ(slot.TemplateBlobSize, 20u);
    EXPECT_EQ(Bytes(slot.TemplateBlob, slot.TemplateBlob + 20), blob);
    EXPECT_EQ(slot.PayloadBlobSize, 20u);
    EXPECT_EQ(Bytes(slot.PayloadBlob, slot.PayloadBlob + 20), blob);
}

}  // namespace
}  // namespace storagetest
