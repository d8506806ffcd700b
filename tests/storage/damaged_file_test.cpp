// A damaged database file: sizes of 255 in every size field and identity types
// the database does not know. What GetCurrentRecord hands out stays inside its
// fields and its slot (run under the address sanitizer to see reads and writes
// beyond them).
#include <cstring>

#include "storage_fixture.h"

namespace storagetest {
namespace {

// A used slot as a damaged file holds it: every size byte 255, every field
// full of non-zero bytes.
DatabaseSlot DamagedSlot(uint8_t identityType, uint8_t subFactor) {
    DatabaseSlot slot{};
    std::memset(&slot, 0xC3, sizeof(slot));
    slot.InUse = kSlotUsed;
    slot.IdentityType = identityType;
    slot.SubFactor = subFactor;
    slot.IdentitySize = 255;
    slot.AccountSidSize = 255;
    slot.IndexElementCount = 255;
    slot.TemplateBlobSize = 255;
    slot.PayloadBlobSize = 255;
    for (size_t i = 0; i < sizeof(slot.IdentityValue); ++i) {
        slot.IdentityValue[i] = static_cast<uint8_t>(0x80 + i);
    }
    for (size_t i = 0; i < sizeof(slot.IndexVector); ++i) {
        slot.IndexVector[i] = static_cast<uint8_t>(0x10 + i);
    }
    return slot;
}

class DamagedFile : public StorageFixture {
  protected:
    // A database opened without reconciliation (the chip answers no table),
    // holding `slots` as written.
    void OpenWith(const std::vector<DatabaseSlot>& slots, SIZE_T indexElementCount = 0) {
        qorsim::SimConfig config;
        config.getFwTemplateUnsupported = true;
        ASSERT_EQ(Attach(config), S_OK);
        ASSERT_EQ(Create(indexElementCount), S_OK);
        WriteDbSlots(slots);
        ASSERT_EQ(Open(), S_OK);
    }

    // The bytes of database slot `n` in the image that records are lent from.
    const uint8_t* SlotStart(size_t n) const { return Context()->m_Database + SlotOffset(n); }

    // Whether [pointer, pointer + size) lies inside database slot `n`.
    bool InsideSlot(const void* pointer, size_t size, size_t n) const {
        const auto* p = static_cast<const uint8_t*>(pointer);
        return p >= SlotStart(n) && p + size <= SlotStart(n) + kDatabaseSlotSize;
    }
};

struct Expected {
    uint8_t identityType;            // the slot's byte
    WINBIO_IDENTITY_TYPE handedOut;  // the identity handed out
    bool blobs;
};

TEST_F(DamagedFile, RecordsAreHandedOutBoundedByTheirFields) {
    const Expected expected[] = {
        {kIdentityKindSid, WINBIO_ID_TYPE_SID, true},
        {kIdentityKindSecure, WINBIO_ID_TYPE_SECURE_ID, true},
        {kIdentityKindGuid, WINBIO_ID_TYPE_GUID, true},
        {7, WINBIO_ID_TYPE_NULL, false},
        {0xFF, WINBIO_ID_TYPE_NULL, false},
    };
    std::vector<DatabaseSlot> slots(10);
    for (size_t n = 0; n < std::size(expected); ++n) {
        slots[2 * n] = DamagedSlot(expected[n].identityType, static_cast<uint8_t>(n + 1));
    }
    OpenWith(slots);

    // Every used slot, whatever its type.
    ASSERT_EQ(storage->QueryByContent(&pipeline, WINBIO_SUBTYPE_ANY, nullptr, 0), S_OK);
    SIZE_T count = 0;
    ASSERT_EQ(storage->GetRecordCount(&pipeline, &count), S_OK);
    ASSERT_EQ(count, std::size(expected));
    ASSERT_EQ(storage->FirstRecord(&pipeline), S_OK);
    for (size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(::testing::Message() << "identity type " << int(expected[k].identityType));
        const size_t n = 2 * k;
        WINBIO_STORAGE_RECORD record;
        std::memset(&record, 0xAB, sizeof(record));
        ASSERT_EQ(storage->GetCurrentRecord(&pipeline, &record), S_OK);
        EXPECT_EQ(record.SubFactor, k + 1);
        ASSERT_NE(record.Identity, nullptr);
        EXPECT_EQ(record.Identity->Type, expected[k].handedOut);
        if (expected[k].handedOut == WINBIO_ID_TYPE_SID) {
            EXPECT_LE(record.Identity->Value.AccountSid.Size, 32u);
            EXPECT_EQ(0, std::memcmp(record.Identity->Value.AccountSid.Data, slots[n].IdentityValue,
                                     record.Identity->Value.AccountSid.Size));
        }
        // No index elements in this database: none are handed out.
        EXPECT_EQ(record.IndexElementCount, 0u);
        if (expected[k].blobs) {
            EXPECT_EQ(record.TemplateBlobSize, 20u);
            EXPECT_EQ(record.PayloadBlobSize, 20u);
            EXPECT_EQ(record.TemplateBlob, SlotStart(n) + offsetof(DatabaseSlot, TemplateBlob));
            EXPECT_EQ(record.PayloadBlob, SlotStart(n) + offsetof(DatabaseSlot, PayloadBlob));
            EXPECT_TRUE(InsideSlot(record.TemplateBlob, record.TemplateBlobSize, n));
            EXPECT_TRUE(InsideSlot(record.PayloadBlob, record.PayloadBlobSize, n));
        } else {
            EXPECT_EQ(record.TemplateBlob, nullptr);
            EXPECT_EQ(record.PayloadBlob, nullptr);
            EXPECT_EQ(record.TemplateBlobSize, 0u);
            EXPECT_EQ(record.PayloadBlobSize, 0u);
        }
        EXPECT_EQ(storage->NextRecord(&pipeline),
                  k + 1 < std::size(expected) ? S_OK : WINBIO_E_DATABASE_NO_MORE_RECORDS);
    }
    // The cursor at the end lends nothing.
    WINBIO_STORAGE_RECORD record{};
    EXPECT_EQ(storage->GetCurrentRecord(&pipeline, &record), WINBIO_E_DATABASE_NO_MORE_RECORDS);
}

// Queries compare a damaged slot over the 32 identity bytes only: a SID of 32
// bytes finds the slot whatever its IdentitySize says, and nothing is read
// beyond the identity field.
TEST_F(DamagedFile, SubjectQueriesCompareWithinTheIdentityField) {
    WINBIO_IDENTITY sid = SidIdentity(32, 0x80);
    std::vector<DatabaseSlot> slots(10);
    slots[3] = DamagedSlot(kIdentityKindSid, 2);
    std::memcpy(slots[3].IdentityValue, sid.Value.AccountSid.Data, sizeof(slots[3].IdentityValue));
    OpenWith(slots);
    EXPECT_EQ(QueryBySubject(sid, WINBIO_SUBTYPE_ANY), S_OK);
    sid.Value.AccountSid.Data[31] ^= 1;
    EXPECT_EQ(QueryBySubject(sid, WINBIO_SUBTYPE_ANY), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_LE(Context()->m_AccountSidSize, 28u);
}

class OverlongIndexCount : public DamagedFile, public ::testing::WithParamInterface<SIZE_T> {};

// A database created with more index elements than a record has room for:
// GetCurrentRecord writes and hands out four at most.
TEST_P(OverlongIndexCount, HandsOutAtMostFourIndexElements) {
    std::vector<DatabaseSlot> slots(10);
    slots[1] = DamagedSlot(kIdentityKindGuid, 3);
    OpenWith(slots, GetParam());
    ASSERT_EQ(Context()->m_IndexElementCount, static_cast<ULONG>(GetParam()));
    ASSERT_EQ(QueryBySubject(WildcardIdentity(), WINBIO_SUBTYPE_ANY), S_OK);
    ASSERT_EQ(storage->FirstRecord(&pipeline), S_OK);
    WINBIO_STORAGE_RECORD record{};
    ASSERT_EQ(storage->GetCurrentRecord(&pipeline, &record), S_OK);
    EXPECT_EQ(record.IndexElementCount, 4u);
    ASSERT_EQ(record.IndexVector, Context()->m_IndexVector);
    // Elements as stored, most significant byte first.
    EXPECT_EQ(record.IndexVector[0], 0x10111213u);
    EXPECT_EQ(record.IndexVector[3], 0x1C1D1E1Fu);

    // A record of that many elements is refused, never cut.
    std::vector<ULONG> vector(GetParam(), 7);
    EXPECT_EQ(AddRecord(SidIdentity(8), 1, vector), E_INVALIDARG);
    ULONG query[5] = {};
    EXPECT_EQ(storage->QueryByContent(&pipeline, 1, query, GetParam()), E_INVALIDARG);
}

INSTANTIATE_TEST_SUITE_P(Counts, OverlongIndexCount, ::testing::Values(5, 255));

}  // namespace
}  // namespace storagetest
