/*
 * Builds the identities, chip templates and database slots that the storage tests work with, and
 * drives the storage adapter through its interface table on one pipeline per test. StoredValue and
 * KindOf turn an identity into its stored bytes and kind, from which ChipTemplate and RecordSlot
 * give the same identity in the chip's and the database's form. The constructor makes a fresh
 * folder and a pipeline without a sensor; Attach then supplies the sensor handle and hands the
 * pipeline to the adapter, ahead of the database calls. The file helpers go around the adapter, so
 * a test can check or change what lies on disk.
 */
#include "storage_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/identity_value.h"
#include "foundation/messages.h"

namespace storagetest {

namespace fs = std::filesystem;

// A count above 32 stops at the end of the array, and values wrap past 0xFF. Counting(0x30, 16)
// gives 0x30 to 0x3F and then 16 zeros.
IdentityField Counting(uint8_t first, size_t count) {
    IdentityField field{};
    for (size_t i = 0; i < count && i < field.size(); ++i) {
        field[i] = static_cast<uint8_t>(first + i);
    }
    return field;
}

WINBIO_IDENTITY SidIdentity(ULONG size, uint8_t first) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = size;
    // Size keeps the requested value even when it exceeds the buffer; the second bound only keeps
    // the writes inside Data.
    for (ULONG i = 0; i < size && i < SECURITY_MAX_SID_SIZE; ++i) {
        identity.Value.AccountSid.Data[i] = static_cast<UCHAR>(first + i);
    }
    // A size a SID can have gets a SID's header: revision 1 and the count of
    // its sub-authorities. Any other size stays a malformed SID.
    if (size >= 8 && (size - 8) % 4 == 0 && (size - 8) / 4 <= 15) {
        // For 28 bytes the count is (28 - 8) / 4 = 5, so the data reads 1, 5, first + 2 and so on.
        // 29 bytes leave a remainder and keep first and first + 1 at the front.
        identity.Value.AccountSid.Data[0] = 1;
        identity.Value.AccountSid.Data[1] = static_cast<UCHAR>((size - 8) / 4);
    }
    return identity;
}

std::vector<NamedIdentity> MalformedSids() {
    // The header still counts 5 sub-authorities, which need 8 + 4 * 5 = 28 bytes, while Size
    // claims 24.
    WINBIO_IDENTITY shorterThanItsCount = SidIdentity(28);
    shorterThanItsCount.Value.AccountSid.Size = 24;
    // Size and count agree here, 8 + 4 * 16 = 72, so it is the limit of 15 sub-authorities that
    // this one breaks. Both are set by hand because SidIdentity writes no header for 72.
    WINBIO_IDENTITY sixteen = SidIdentity(28);
    sixteen.Value.AccountSid.Data[1] = 16;
    sixteen.Value.AccountSid.Size = 8 + 4 * 16;
    return {
        {"EmptySid", SidIdentity(0)},
        // Revision 1 alone: the first byte of every account SID.
        {"SidOfOneByte", SidIdentity(1, 0x01)},
        {"SidShorterThanItsCount", shorterThanItsCount},
        {"SidOfSixteenSubAuthorities", sixteen},
        {"SidOf29Bytes", SidIdentity(29)},
    };
}

WINBIO_IDENTITY SecureIdentity(uint8_t first) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_SECURE_ID;
    const IdentityField bytes = Counting(first);
    std::memcpy(identity.Value.SecureId, bytes.data(), bytes.size());
    return identity;
}

WINBIO_IDENTITY GuidIdentity(uint8_t first) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_GUID;
    const IdentityField bytes = Counting(first, 16);
    // Decoding, rather than copying over the struct, makes the stored form count up and not the
    // GUID's layout in memory.
    identity.Value.TemplateGuid = DecodeGuidBytes(bytes.data());
    return identity;
}

// Both users are built at run time during static initialization, so globals of other source files
// must not be derived from them: the order between files is not fixed.
const WINBIO_IDENTITY kUserA = SidIdentity(28, 0x10);
const WINBIO_IDENTITY kUserB = GuidIdentity(0x30);

WINBIO_IDENTITY WildcardIdentity() {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_WILDCARD;
    identity.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
    return identity;
}

IdentityField StoredValue(const WINBIO_IDENTITY& identity) {
    IdentityField field{};
    EncodeIdentityValue(identity, field.data());
    return field;
}

uint8_t KindOf(const WINBIO_IDENTITY& identity) {
    switch (identity.Type) {
        case WINBIO_ID_TYPE_SECURE_ID:
            return kIdentityKindSecure;
        case WINBIO_ID_TYPE_GUID:
            return kIdentityKindGuid;
        // Wildcards and unknown types also end up here, so the SID kind alone does not prove that
        // the identity holds a SID.
        default:
            return kIdentityKindSid;
    }
}

qorsim::TemplateSlot ChipTemplate(const WINBIO_IDENTITY& identity, uint8_t subFactor,
                                  const qorsim::HostUuid& host) {
    qorsim::TemplateSlot slot;
    slot.inUse = true;
    slot.kind = KindOf(identity);
    slot.subFactor = subFactor;
    slot.identity = StoredValue(identity);
    slot.hostUuid = host;
    // The finger follows from the sub-factor alone, 0x1000 + 2 = 0x1002 for sub-factor 2, so
    // templates of different identities on the same sub-factor share it.
    slot.finger = 0x1000 + subFactor;
    return slot;
}

DatabaseSlot RecordSlot(const WINBIO_IDENTITY& identity, uint8_t subFactor) {
    DatabaseSlot slot{};
    slot.InUse = kSlotUsed;
    slot.IdentityType = KindOf(identity);
    slot.SubFactor = subFactor;
    const IdentityField value = StoredValue(identity);
    std::memcpy(slot.IdentityValue, value.data(), value.size());
    switch (identity.Type) {
        case WINBIO_ID_TYPE_SID:
            slot.IdentitySize = static_cast<uint8_t>(identity.Value.AccountSid.Size);
            slot.AccountSidSize = slot.IdentitySize;
            // A SID longer than the slot's field keeps its size in AccountSidSize, while only the
            // bytes that fit are copied.
            std::memcpy(slot.AccountSid, identity.Value.AccountSid.Data,
                        std::min<size_t>(slot.AccountSidSize, sizeof(slot.AccountSid)));
            break;
        case WINBIO_ID_TYPE_GUID:
            slot.IdentitySize = 16;
            // An identity without a SID still carries a SID size of 28, over SID bytes left at
            // zero.
            slot.AccountSidSize = 28;
            break;
        default:
            slot.IdentitySize = 32;
            slot.AccountSidSize = 28;
            break;
    }
    return slot;
}

StorageFixture::StorageFixture() {
    PWINBIO_STORAGE_INTERFACE table = nullptr;
    // The ASSERT macros return from the function and cannot be used in a constructor, so a failure
    // is recorded and construction goes on.
    EXPECT_EQ(WbioQueryStorageInterface(&table), S_OK);
    storage = table;
    std::string name = (fs::temp_directory_path() / "qor-storage-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so name holds the real folder afterwards.
    if (mkdtemp(name.data()) == nullptr) {
        std::abort();
    }
    folder = name;
    // The destructor compares SensorHandle with this value to tell whether there is a sensor to
    // close.
    pipeline.SensorHandle = INVALID_HANDLE_VALUE;
    pipeline.EngineHandle = INVALID_HANDLE_VALUE;
    pipeline.StorageHandle = INVALID_HANDLE_VALUE;
    pipeline.StorageInterface = storage;
}

// Undoes Attach in reverse: the adapter detaches while its sensor handle and the chip still exist,
// and the folder goes last, after the adapter has let go of the database.
StorageFixture::~StorageFixture() {
    if (pipeline.StorageContext != nullptr) {
        storage->Detach(&pipeline);
    }
    if (pipeline.SensorHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(pipeline.SensorHandle);
    }
    sim.reset();
    // With an error code remove_all does not throw on a file it cannot delete; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

HRESULT StorageFixture::Attach(const qorsim::SimConfig& config) {
    sim = std::make_unique<qorsim::SimulatedSensor>(config);
    pipeline.SensorHandle = sim->Open();
    return storage->Attach(&pipeline);
}

std::wstring StorageFixture::DbPath() const {
    const std::string text = DbFile().string();
    // Each byte becomes one wide character, which keeps the path intact as long as it is ASCII.
    return std::wstring(text.begin(), text.end());
}

HRESULT StorageFixture::Create(SIZE_T indexElementCount) {
    // Local copies are needed because the interface takes non-const pointers and the constants are
    // constexpr.
    WINBIO_UUID id = kDatabaseId;
    WINBIO_UUID format = kFormat;
    const std::wstring path = DbPath();
    return storage->CreateDatabase(&pipeline, &id, WINBIO_TYPE_FINGERPRINT, &format, path.c_str(),
                                   L"", indexElementCount, 0);
}

HRESULT StorageFixture::Open() {
    WINBIO_UUID id = kDatabaseId;
    const std::wstring path = DbPath();
    return storage->OpenDatabase(&pipeline, &id, path.c_str(), L"");
}

void StorageFixture::CreateAndOpen(SIZE_T indexElementCount) {
    // A failed assertion leaves only this helper: Open is skipped, but the calling test runs on
    // with the failure recorded.
    ASSERT_EQ(Create(indexElementCount), S_OK);
    ASSERT_EQ(Open(), S_OK);
}

HRESULT StorageFixture::AddRecord(const WINBIO_IDENTITY& identity, uint8_t subFactor,
                                  std::vector<ULONG> indexVector, Bytes templateBlob,
                                  Bytes payloadBlob) {
    WINBIO_IDENTITY copy = identity;
    WINBIO_STORAGE_RECORD record{};
    record.Identity = &copy;
    record.SubFactor = subFactor;
    // The record points into the by-value parameters, which live until the adapter returns. Empty
    // ones are passed as null, since data() of an empty vector may be non-null.
    record.IndexVector = indexVector.empty() ? nullptr : indexVector.data();
    record.IndexElementCount = indexVector.size();
    record.TemplateBlob = templateBlob.empty() ? nullptr : templateBlob.data();
    record.TemplateBlobSize = templateBlob.size();
    record.PayloadBlob = payloadBlob.empty() ? nullptr : payloadBlob.data();
    record.PayloadBlobSize = payloadBlob.size();
    return storage->AddRecord(&pipeline, &record);
}

HRESULT StorageFixture::DeleteRecord(WINBIO_IDENTITY identity, uint8_t subFactor) {
    return storage->DeleteRecord(&pipeline, &identity, subFactor);
}

HRESULT StorageFixture::QueryBySubject(WINBIO_IDENTITY identity, uint8_t subFactor) {
    return storage->QueryBySubject(&pipeline, &identity, subFactor);
}

Bytes StorageFixture::ReadDbFile() const {
    // A missing file reads as no bytes, just like an empty one.
    std::ifstream in(DbFile(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void StorageFixture::WriteDbFile(const Bytes& bytes) const {
    // Truncation keeps the tail of a longer old file from surviving, and the stream is flushed and
    // closed on return, before the adapter can look at the file again.
    std::ofstream out(DbFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<DatabaseSlot> StorageFixture::DbSlots() const {
    const Bytes bytes = ReadDbFile();
    // The division drops an incomplete slot at the end of the file.
    std::vector<DatabaseSlot> slots(bytes.size() / sizeof(DatabaseSlot));
    if (!slots.empty()) {
        std::memcpy(slots.data(), bytes.data(), slots.size() * sizeof(DatabaseSlot));
    }
    return slots;
}

void StorageFixture::WriteDbSlots(const std::vector<DatabaseSlot>& slots) const {
    Bytes bytes(slots.size() * sizeof(DatabaseSlot));
    if (!slots.empty()) {
        std::memcpy(bytes.data(), slots.data(), bytes.size());
    }
    WriteDbFile(bytes);
}

std::vector<std::string> StorageFixture::StrayFiles() const {
    std::vector<std::string> names;
    // The iteration order is unspecified, so a test that expects several names should not rely on
    // it.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path() != DbFile()) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

}  // namespace storagetest
