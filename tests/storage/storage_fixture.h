// Common ground of the storage tests: the storage adapter's interface table on
// a pipeline over the simulated chip, a database folder of the test's own, the
// adapter's log, and builders for identities, records and chip templates.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapter_log_reader.h"
#include "database_slot.h"
#include "sim/simulated_sensor.h"
#include "storage_context.h"
#include "wbf.h"

extern "C" HRESULT WbioQueryStorageInterface(PWINBIO_STORAGE_INTERFACE* StorageInterface);

namespace storagetest {

using Bytes = std::vector<uint8_t>;
using IdentityField = std::array<uint8_t, 32>;

// Bytes first, first + 1, ... for `count` bytes, then zeros.
IdentityField Counting(uint8_t first, size_t count = 32);

// Bytes first, first + 1, ... of `size`; a size a SID can have (8 + 4n, n up to
// 15) gets revision 1 and n in bytes 0 and 1, any other size is malformed.
WINBIO_IDENTITY SidIdentity(ULONG size, uint8_t first = 0x10);
// Account SIDs whose Size is not 8 + 4 x their sub-authority count (byte 1, at
// most 15), by name. Identities compare by prefix: each would match records of
// others, and every slot that takes an identity refuses them.
struct NamedIdentity {
    const char* name;
    WINBIO_IDENTITY identity;
};
std::vector<NamedIdentity> MalformedSids();
WINBIO_IDENTITY SecureIdentity(uint8_t first = 0x40);
// The GUID whose stored form is the bytes first, first + 1, ..., first + 15.
WINBIO_IDENTITY GuidIdentity(uint8_t first = 1);

// Two users of the record tests: one known by a SID, one by a GUID.
extern const WINBIO_IDENTITY kUserA;
extern const WINBIO_IDENTITY kUserB;
WINBIO_IDENTITY WildcardIdentity();

// The 32-byte identity value the database and the chip hold for an identity.
IdentityField StoredValue(const WINBIO_IDENTITY& identity);
// The kind byte of an identity (0 SID, 1 secure id, 2 GUID).
uint8_t KindOf(const WINBIO_IDENTITY& identity);

// A chip template of this host (or of `host`) for `identity` on `subFactor`.
qorsim::TemplateSlot ChipTemplate(const WINBIO_IDENTITY& identity, uint8_t subFactor,
                                  const qorsim::HostUuid& host = qorsim::SimConfig{}.hostUuid);
// A used database slot as AddRecord would write it for `identity`, no vector or blobs.
DatabaseSlot RecordSlot(const WINBIO_IDENTITY& identity, uint8_t subFactor);

class StorageFixture : public ::testing::Test {
  protected:
    StorageFixture();
    ~StorageFixture() override;

    // Starts the simulated chip with `config` and attaches the storage adapter.
    HRESULT Attach(const qorsim::SimConfig& config = {});
    WINIBIO_STORAGE_CONTEXT* Context() const { return pipeline.StorageContext; }

    // The database file of the test, in its own folder.
    std::wstring DbPath() const;
    std::filesystem::path DbFile() const { return folder / "templates.db"; }
    HRESULT Create(SIZE_T indexElementCount = 0);
    HRESULT Open();
    // Create then Open, both expected to succeed.
    void CreateAndOpen(SIZE_T indexElementCount = 0);

    HRESULT AddRecord(const WINBIO_IDENTITY& identity, uint8_t subFactor,
                      std::vector<ULONG> indexVector = {}, Bytes templateBlob = {},
                      Bytes payloadBlob = {});
    HRESULT DeleteRecord(WINBIO_IDENTITY identity, uint8_t subFactor);
    HRESULT QueryBySubject(WINBIO_IDENTITY identity, uint8_t subFactor);

    Bytes ReadDbFile() const;
    void WriteDbFile(const Bytes& bytes) const;
    // The file's slots (a file of whole slots expected).
    std::vector<DatabaseSlot> DbSlots() const;
    void WriteDbSlots(const std::vector<DatabaseSlot>& slots) const;
    // Files in the database folder other than the database itself.
    std::vector<std::string> StrayFiles() const;

    static constexpr WINBIO_UUID kDatabaseId = {
        0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01}};
    static constexpr WINBIO_UUID kFormat = {
        0xa1b2c3d4, 0xe5f6, 0x0718, {0x29, 0x3a, 0x4b, 0x5c, 0x6d, 0x7e, 0x8f, 0x90}};

    const WINBIO_STORAGE_INTERFACE* storage = nullptr;
    std::unique_ptr<qorsim::SimulatedSensor> sim;
    WINBIO_PIPELINE pipeline = {};
    std::filesystem::path folder;
    testsupport::AdapterLogReader log{"Storage_"};
};

}  // namespace storagetest
