// The database file unit: the file's size and slots, what a file of another
// length loads and saves as, the stored forms of a GUID and an index vector,
// the InUse byte, and the rule that ties a chip entry to a database slot.
#include <algorithm>
#include <cstring>

#include "database_file.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "identity_form.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

// Tests the database file from two sides: loading, saving and slot rules called directly on the
// context or on an image, and the same rules seen through the adapter's calls. A test writes
// chosen bytes or slots, runs one call and compares the file or the image with what it wrote.
// Slots that must survive an open as written need a chip without a table, because an open that
// gets the table reconciles the file against it. The later tests build single chip table entries
// by hand and check which slot and which host each one stands for.
constexpr size_t kTenSlotFile = 10 * kDatabaseSlotSize;

class DatabaseFile : public StorageFixture {
  protected:
    // A database opened without reconciliation (the chip answers no table), so
    // the file's slots stay as the test wrote them.
    void OpenUnreconciled(SIZE_T indexElementCount = 0) {
        qorsim::SimConfig config;
        config.getFwTemplateUnsupported = true;
        ASSERT_EQ(Attach(config), S_OK);
        CreateAndOpen(indexElementCount);
    }
    // Returns a copy, so a value taken here does not change when a later call loads the image
    // again.
    Bytes Image() const {
        return Bytes(Context()->m_Database, Context()->m_Database + Context()->m_DatabaseSize);
    }
    // The record under the cursor after a query that selected one.
    WINBIO_STORAGE_RECORD FirstRecord() {
        // The checks are EXPECT, because ASSERT returns no value and does not compile in a
        // function that must return one. After a failed call the caller may get the zeroed record
        // with null pointers, so callers assert a pointer before they read through it.
        WINBIO_STORAGE_RECORD record{};
        EXPECT_EQ(storage->FirstRecord(&pipeline), S_OK);
        EXPECT_EQ(storage->GetCurrentRecord(&pipeline, &record), S_OK);
        return record;
    }
};

// Bytes that differ from their neighbours and are never 0.
Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The values run from 1 to 251 and start again at offset 251. That period does not fit the
        // 124-byte slots, so slots begin differently: slot 0 with 1, slot 1 with 125, slot 2 with
        // 249, slot 3 with 122. A slot loaded from a wrong offset therefore shows, and so does a
        // byte wrongly cleared to 0.
        bytes[i] = static_cast<uint8_t>(i % 251 + 1);
    }
    return bytes;
}

// Ten slots of 124 bytes make 1240, and a slot of zeros is a free one, so the new file is an empty
// database.
TEST_F(DatabaseFile, NewTenSlotDatabaseIs1240ZeroBytes) {
    ASSERT_EQ(Attach(), S_OK);
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(ReadDbFile(), Bytes(kTenSlotFile, 0));
    EXPECT_TRUE(StrayFiles().empty());
}

// One file length to load. The name becomes part of the test's name, where googletest takes
// letters, digits and underscores only.
struct FileLength {
    const char* name;
    size_t size;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileLength. Without it a failing case is reported as raw bytes, pointer included.
void PrintTo(const FileLength& length, std::ostream* out) {
    *out << length.name;
}

class FileLengths : public DatabaseFile, public ::testing::WithParamInterface<FileLength> {};

// A file of any length loads as its first 1240 bytes followed by free slots,
// and the next save writes exactly the 1240 bytes of the image.
TEST_P(FileLengths, LoadsAsTenSlotsAndSavesAs1240Bytes) {
    ASSERT_EQ(Attach(), S_OK);
    // No create or open runs here, so the test itself has to give the context the path that
    // loading and saving use.
    Context()->m_FilePath = DbPath();
    const Bytes file = Pattern(GetParam().size);
    WriteDbFile(file);
    // Fills the image with a value that neither the zero padding nor a fresh context has. Bytes
    // the file does not reach must be cleared by the load itself: with the empty file, all 1240 of
    // them.
    std::memset(Context()->m_Database, 0xEE, Context()->m_DatabaseSize);

    ASSERT_TRUE(LoadDatabase(*Context()));
    Bytes expected(kTenSlotFile, 0);
    // The smaller length wins: 500 bytes are followed by 740 zeros, and of 1488 bytes the last 248
    // are dropped.
    std::copy_n(file.begin(), std::min(file.size(), kTenSlotFile), expected.begin());
    EXPECT_EQ(Image(), expected);

    ASSERT_TRUE(SaveDatabase(*Context()));
    EXPECT_EQ(ReadDbFile(), expected);
    EXPECT_TRUE(StrayFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Lengths, FileLengths,
                         ::testing::Values(FileLength{"Empty", 0},
                                           FileLength{"FourSlotsAndFourBytes", 500},
                                           FileLength{"TenSlots", 1240},
                                           FileLength{"TwelveSlots", 1488}),
                         [](const auto& info) { return std::string(info.param.name); });

// 500 bytes are four whole slots (496 bytes) and the first 4 bytes of slot 4. The cut slot keeps
// those 4 and gets 120 zeros; it is not dropped as a whole.
TEST_F(DatabaseFile, FiveHundredByteFileCutsSlotFourAfterItsFourthByte) {
    ASSERT_EQ(Attach(), S_OK);
    Context()->m_FilePath = DbPath();
    const Bytes file = Pattern(500);
    WriteDbFile(file);
    ASSERT_TRUE(LoadDatabase(*Context()));
    const DatabaseImage image(Context()->m_Database, Context()->m_DatabaseSize);
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(0, std::memcmp(image.Slot(n), file.data() + SlotOffset(n), kDatabaseSlotSize))
            << "slot " << n;
    }
    const auto* slot4 = reinterpret_cast<const uint8_t*>(image.Slot(4));
    EXPECT_EQ(Bytes(slot4, slot4 + 4), Bytes(file.begin() + 496, file.end()));
    EXPECT_EQ(Bytes(slot4 + 4, slot4 + kDatabaseSlotSize), Bytes(kDatabaseSlotSize - 4, 0));
    for (size_t n = 5; n < 10; ++n) {
        EXPECT_TRUE(IsFree(*image.Slot(n))) << "slot " << n;
    }
}

TEST_F(DatabaseFile, TwelveSlotFileLosesSlotsTenAndElevenThroughTheAdapter) {
    ASSERT_EQ(Attach(), S_OK);
    ASSERT_EQ(Create(), S_OK);
    // Twelve records, the chip holding the template of each.
    std::vector<DatabaseSlot> slots;
    for (uint8_t n = 0; n < 12; ++n) {
        // Each record gets its own identity, so a template can pair with one record only.
        const WINBIO_IDENTITY identity = SidIdentity(28, static_cast<uint8_t>(0x10 + n));
        slots.push_back(RecordSlot(identity, 1));
        // The chip gets templates for slots 0 to 9 only. Records 10 and 11 lie beyond the ten
        // slots of the image and are cut off when the file is loaded, before they could be
        // matched.
        if (n < 10) {
            sim->SeedTemplate(n, ChipTemplate(identity, 1));
        }
    }
    WriteDbSlots(slots);
    ASSERT_EQ(ReadDbFile().size(), 1488u);
    sim->ClearJournal();
    // All ten loaded records have their template, so there is nothing to reconcile, yet the open
    // still saves: the file shrinks from 1488 to 1240 bytes.
    ASSERT_EQ(Open(), S_OK);
    const std::vector<DatabaseSlot> saved = DbSlots();
    ASSERT_EQ(ReadDbFile().size(), kTenSlotFile);
    EXPECT_EQ(0, std::memcmp(saved.data(), slots.data(), kTenSlotFile));
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
}

// The GUID whose fields hold the bytes 1 to 16, most significant first.
WINBIO_IDENTITY TestVectorGuid() {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_GUID;
    // Data1 to Data3 are integers, which a little-endian machine holds as 4, 3, 2, 1, 6, 5, 8, 7.
    // Storing the structure as it lies in memory would give that order and not 1 to 8.
    identity.Value.TemplateGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    return identity;
}

TEST_F(DatabaseFile, GuidIsStoredAsBytesOneToSixteenAndReadBack) {
    OpenUnreconciled();
    ASSERT_EQ(AddRecord(TestVectorGuid(), 3), S_OK);
    const DatabaseSlot slot = DbSlots().at(0);
    EXPECT_EQ(slot.InUse, 1);
    // The literal 2 holds the byte in the file fixed. Written with the named constant, this check
    // would still pass if the constant changed and existing files became unreadable.
    EXPECT_EQ(slot.IdentityType, 2);
    EXPECT_EQ(slot.IdentitySize, 16);
    EXPECT_EQ(slot.SubFactor, 3);
    const IdentityField oneToSixteen = Counting(1, 16);
    // Compares all 32 bytes although the GUID fills only 16. Matching against the chip also uses
    // the whole field, so leftovers behind the GUID would break it.
    EXPECT_EQ(Bytes(slot.IdentityValue, slot.IdentityValue + 32),
              Bytes(oneToSixteen.begin(), oneToSixteen.end()));
    // No account SID query came before: the remembered SID is 28 zero bytes.
    EXPECT_EQ(slot.AccountSidSize, 28);
    EXPECT_EQ(Bytes(slot.AccountSid, slot.AccountSid + 28), Bytes(28, 0));

    ASSERT_EQ(QueryBySubject(TestVectorGuid(), WINBIO_SUBTYPE_ANY), S_OK);
    const WINBIO_STORAGE_RECORD record = FirstRecord();
    ASSERT_NE(record.Identity, nullptr);
    EXPECT_EQ(record.Identity->Type, static_cast<WINBIO_IDENTITY_TYPE>(WINBIO_ID_TYPE_GUID));
    const GUID& guid = record.Identity->Value.TemplateGuid;
    EXPECT_EQ(guid.Data1, 0x01020304u);
    EXPECT_EQ(guid.Data2, 0x0506);
    EXPECT_EQ(guid.Data3, 0x0708);
    EXPECT_EQ(Bytes(guid.Data4, guid.Data4 + 8), Bytes({9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST_F(DatabaseFile, IndexVectorIsStoredBigEndianAndReadBack) {
    // The database is created for two index elements, the number that the record and the query
    // below both carry.
    OpenUnreconciled(2);
    ASSERT_EQ(AddRecord(SidIdentity(12), 1, {1, 2}), S_OK);
    const DatabaseSlot slot = DbSlots().at(0);
    EXPECT_EQ(slot.IndexElementCount, 2);
    // Four bytes for each element, most significant first: 1 becomes 0, 0, 0, 1. The field has
    // room for four elements, and the two that are not used stay zero.
    const Bytes expected = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(slot.IndexVector, slot.IndexVector + 16), expected);

    ULONG vector[] = {1, 2};
    ASSERT_EQ(storage->QueryByContent(&pipeline, 1, vector, 2), S_OK);
    const WINBIO_STORAGE_RECORD record = FirstRecord();
    ASSERT_EQ(record.IndexElementCount, 2u);
    ASSERT_NE(record.IndexVector, nullptr);
    EXPECT_EQ(record.IndexVector[0], 1u);
    EXPECT_EQ(record.IndexVector[1], 2u);
}

// Only 1 marks a record and only 0 marks a free slot. Here slot 0 holds 2, slot 1 a record and
// slot 2 holds 0xFF, so one slot is used and the first free one is slot 3.
TEST_F(DatabaseFile, InUseTwoIsNeitherARecordNorAFreeSlot) {
    std::vector<DatabaseSlot> slots(10);
    slots[0].InUse = 2;
    slots[1] = RecordSlot(SidIdentity(8), 1);
    slots[2].InUse = 0xFF;
    const DatabaseImage image(reinterpret_cast<uint8_t*>(slots.data()), kTenSlotFile);
    EXPECT_EQ(image.CountUsed(), 1u);
    EXPECT_EQ(image.FirstFree(), std::optional<size_t>(3));

    // Through the adapter: counted out of the size, skipped by AddRecord.
    OpenUnreconciled();
    // Written after the open, so the results below show that the adapter reads the file again for
    // these calls and does not rely on the image from the open.
    WriteDbSlots(slots);
    SIZE_T available = 0;
    SIZE_T total = 0;
    ASSERT_EQ(storage->GetDatabaseSize(&pipeline, &available, &total), S_OK);
    EXPECT_EQ(total, 1u);
    // Available is ten slots less the used ones, 10 - 1 = 9. Slots 0 and 2 count as available here
    // although AddRecord cannot take them.
    EXPECT_EQ(available, 9u);
    const WINBIO_IDENTITY added = SidIdentity(8, 0x30);
    ASSERT_EQ(AddRecord(added, 1), S_OK);
    const std::vector<DatabaseSlot> saved = DbSlots();
    EXPECT_EQ(saved[0].InUse, 2);
    EXPECT_EQ(saved[2].InUse, 0xFF);
    EXPECT_EQ(saved[3].InUse, 1);
    EXPECT_EQ(0, std::memcmp(saved[3].IdentityValue, added.Value.AccountSid.Data, 8));
}

TEST_F(DatabaseFile, NoFreeSlotWithoutBeingFullIsADeviceFailure) {
    OpenUnreconciled();
    std::vector<DatabaseSlot> slots(10);
    // No slot is used, so the database does not count as full, and none is free either. AddRecord
    // then has no slot to write to and reports a device failure, leaving the file as it was.
    for (auto& slot : slots) {
        slot.InUse = 2;
    }
    WriteDbSlots(slots);
    const Bytes before = ReadDbFile();
    log.Mark();
    EXPECT_EQ(AddRecord(SidIdentity(8), 1), WINBIO_E_DEVICE_FAILURE);
    EXPECT_TRUE(log.Has("StorageAdapterAddRecord", "Error Position:0xff"));
    EXPECT_EQ(ReadDbFile(), before);
}

// ---------------------------------------------------------------------------
// The correspondence rule and the entries of this host, on 35- and 52-byte
// template tables.

constexpr std::array<uint8_t, 16> kHost = {0x51, 0x6f, 0x72, 0x48, 0x6f, 0x73, 0x74, 0x00,
                                           0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// One table entry: in use, kind, sub-factor, identity and (52 bytes) host UUID.
Bytes Entry(bool withHost, uint8_t inUse, uint8_t kind, uint8_t subFactor,
            const IdentityField& identity, std::array<uint8_t, 16> host = kHost) {
    // An entry is 3 leading bytes and 32 identity bytes, 35 in all. The longer form adds one byte
    // at offset 35 and the 16 UUID bytes from offset 36, which makes 52.
    Bytes entry(FwTemplateEntrySize(withHost), 0);
    entry[0] = inUse;
    entry[1] = kind;
    entry[2] = subFactor;
    std::memcpy(entry.data() + 3, identity.data(), identity.size());
    if (withHost) {
        entry[35] = 0xA5;  // the driver's byte, never read
        std::memcpy(entry.data() + 36, host.data(), host.size());
    }
    return entry;
}

FwTemplateEntry View(const Bytes& entry, bool withHost) {
    const auto view = FwTemplateTable(entry.data(), entry.size(), withHost).Entry(0);
    EXPECT_TRUE(view.has_value());
    // A missing entry fails the check above, and the test goes on with an empty entry instead of
    // reading an optional without a value.
    return view.value_or(FwTemplateEntry{});
}

struct Correspondence {
    const char* name;
    // Changes one field of a slot that corresponds, so the result depends on that field alone.
    // Lambdas fit this pointer only while they capture nothing.
    void (*change)(DatabaseSlot& slot);
    bool corresponds;
};

void PrintTo(const Correspondence& c, std::ostream* out) {
    *out << c.name;
}

class CorrespondenceRule : public ::testing::TestWithParam<std::tuple<Correspondence, bool>> {};

TEST_P(CorrespondenceRule, KindSubFactorAndThe32IdentityBytesDecide) {
    const auto& [c, withHost] = GetParam();
    const IdentityField identity = Counting(0x21);
    const Bytes entry = Entry(withHost, 1, kIdentityKindGuid, 4, identity);
    DatabaseSlot slot{};
    slot.InUse = 1;
    slot.IdentityType = kIdentityKindGuid;
    slot.SubFactor = 4;
    // The size says 16 but 32 bytes are compared: the LastByte case changes byte 31, beyond this
    // size, and must end the match. A different size alone does not.
    slot.IdentitySize = 16;
    std::memcpy(slot.IdentityValue, identity.data(), identity.size());
    c.change(slot);
    EXPECT_EQ(Corresponds(View(entry, withHost), slot), c.corresponds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorrespondenceRule,
    ::testing::Combine(
        ::testing::Values(
            Correspondence{"Equal", [](DatabaseSlot&) {}, true},
            Correspondence{"SlotFree", [](DatabaseSlot& s) { s.InUse = 0; }, true},
            Correspondence{"OtherIdentitySize", [](DatabaseSlot& s) { s.IdentitySize = 3; }, true},
            Correspondence{"OtherAccountSid", [](DatabaseSlot& s) { s.AccountSid[0] = 9; }, true},
            Correspondence{"OtherKind", [](DatabaseSlot& s) { s.IdentityType = 0; }, false},
            Correspondence{"OtherSubFactor", [](DatabaseSlot& s) { s.SubFactor = 5; }, false},
            Correspondence{"FirstByte", [](DatabaseSlot& s) { s.IdentityValue[0] ^= 1; }, false},
            Correspondence{"LastByte", [](DatabaseSlot& s) { s.IdentityValue[31] = 1; }, false}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_52" : "_35");
    });

TEST(ChipEntries, AnEntryOfZerosCorrespondsToEveryFreeSlot) {
    for (const bool withHost : {false, true}) {
        const Bytes entry = Entry(withHost, 1, 0, 0, IdentityField{});
        EXPECT_TRUE(Corresponds(View(entry, withHost), DatabaseSlot{})) << withHost;
        // This slot has the entry's sub-factor 0 but holds a SID of one byte, and that is enough
        // to end the match.
        const DatabaseSlot used = RecordSlot(SidIdentity(1, 5), 0);
        EXPECT_FALSE(Corresponds(View(entry, withHost), used)) << withHost;
    }
}

// Reconciliation keeps a chip template whose identity bytes are all zero when
// the file has a free slot: it corresponds to that free slot.
TEST_F(DatabaseFile, ZeroEntryMatchedByAFreeSlotStaysOnTheChip) {
    ASSERT_EQ(Attach(), S_OK);
    ASSERT_EQ(Create(), S_OK);
    qorsim::TemplateSlot zero;
    // Only the in-use flag is set; kind, sub-factor and identity keep their defaults, which match
    // the free slots of the new file.
    zero.inUse = true;
    sim->SeedTemplate(6, zero);
    sim->ClearJournal();
    ASSERT_EQ(Open(), S_OK);
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
    EXPECT_TRUE(sim->Templates().at(6).inUse);
}

struct Ownership {
    const char* name;
    uint8_t inUse;
    size_t hostByteChanged;  // 16: none
    bool belongs;
};

void PrintTo(const Ownership& o, std::ostream* out) {
    *out << o.name;
}

class HostOwnership : public ::testing::TestWithParam<Ownership> {};

TEST_P(HostOwnership, With52ByteEntriesOnlyThisHostsUuidInUseBelongs) {
    const Ownership& o = GetParam();
    std::array<uint8_t, 16> host = kHost;
    // Valid positions are 0 to 15, so 16 fails this test and leaves the UUID equal to the host's.
    if (o.hostByteChanged < host.size()) {
        host[o.hostByteChanged] ^= 0x01;
    }
    const Bytes entry = Entry(true, o.inUse, 0, 1, Counting(1), host);
    EXPECT_EQ(BelongsToHost(View(entry, true), kHost.data()), o.belongs);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostOwnership,
                         ::testing::Values(Ownership{"SameHost", 1, 16, true},
                                           Ownership{"LastByteDiffers", 1, 15, false},
                                           Ownership{"FirstByteDiffers", 1, 0, false},
                                           Ownership{"NinthByteDiffers", 1, 8, false},
                                           Ownership{"NotInUse", 0, 16, false},
                                           Ownership{"InUseTwo", 2, 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// These entries carry no UUID to compare, so the host pointer may be null and the in-use byte
// decides alone. As in the slots, it must be exactly 1.
TEST(ChipEntries, With35ByteEntriesEveryEntryInUseIsThisHosts) {
    EXPECT_TRUE(BelongsToHost(View(Entry(false, 1, 0, 1, Counting(1)), false), nullptr));
    EXPECT_FALSE(BelongsToHost(View(Entry(false, 0, 0, 1, Counting(1)), false), nullptr));
    EXPECT_FALSE(BelongsToHost(View(Entry(false, 2, 0, 1, Counting(1)), false), nullptr));
}

// Open with host UUIDs: of two unmatched templates, only this host's goes.
TEST_F(DatabaseFile, OpenLeavesATemplateOfAHostDifferingInItsLastByte) {
    qorsim::SimConfig config;
    config.hostUuidFlag = true;
    ASSERT_EQ(Attach(config), S_OK);
    ASSERT_EQ(Create(), S_OK);
    qorsim::HostUuid other = config.hostUuid;
    // One bit in the last byte is the smallest difference. A comparison that stopped after 15
    // bytes would take this template for the host's own and delete it.
    other[15] ^= 0x01;
    sim->SeedTemplate(2, ChipTemplate(SidIdentity(28, 0x20), 1, other));
    sim->SeedTemplate(5, ChipTemplate(SidIdentity(28, 0x30), 1));
    sim->ClearJournal();
    ASSERT_EQ(Open(), S_OK);
    const auto journal = sim->Journal();
    std::vector<uint8_t> deleted;
    for (const auto& entry : journal) {
        // A single delete carries one byte, the chip slot. Testing the length first also keeps the
        // read of the first byte within the input.
        if (entry.code == IOCTL_VENDOR_DELETERECORD && entry.input.size() == 1) {
            deleted.push_back(entry.input[0]);
        }
    }
    EXPECT_EQ(deleted, std::vector<uint8_t>{5});
    EXPECT_TRUE(sim->Templates().at(2).inUse);
    EXPECT_FALSE(sim->Templates().at(5).inUse);
}

}  // namespace
}  // namespace storagetest
