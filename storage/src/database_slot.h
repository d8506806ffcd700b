// The database file's 124-byte slot, the image of the file in memory, and the
// rule that ties a slot to an entry of the chip's template table. Fields read
// from a file may hold anything: every size is bounded by its field here, so
// nothing a damaged file holds reaches past a slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/identity_bounds.h"
#include "foundation/messages.h"

inline constexpr size_t kSlotIdentityRoom = 32;
// The engine refuses, before the chip's commit, a SID that this field cannot hold.
inline constexpr size_t kSlotAccountSidRoom = kMaxStoredSidSize;
inline constexpr size_t kSlotIndexElementRoom = 4;
inline constexpr size_t kSlotBlobRoom = 20;

#pragma pack(push, 1)
struct DatabaseSlot {
    uint8_t InUse;         // 1 used, 0 free, anything else neither
    uint8_t IdentityType;  // kIdentityKindSid, kIdentityKindSecure or kIdentityKindGuid
    uint8_t SubFactor;
    uint8_t IdentitySize;
    uint8_t IdentityValue[kSlotIdentityRoom];
    uint8_t AccountSidSize;
    uint8_t AccountSid[kSlotAccountSidRoom];
    uint8_t IndexElementCount;
    uint8_t IndexVector[kSlotIndexElementRoom * 4];  // big-endian elements
    uint8_t TemplateBlobSize;
    uint8_t TemplateBlob[kSlotBlobRoom];
    uint8_t PayloadBlobSize;
    uint8_t PayloadBlob[kSlotBlobRoom];
};
#pragma pack(pop)

inline constexpr size_t kDatabaseSlotSize = sizeof(DatabaseSlot);
static_assert(kDatabaseSlotSize == 124);
static_assert(offsetof(DatabaseSlot, IdentityValue) == 4);
static_assert(offsetof(DatabaseSlot, AccountSidSize) == 36);
static_assert(offsetof(DatabaseSlot, AccountSid) == 37);
static_assert(offsetof(DatabaseSlot, IndexElementCount) == 65);
static_assert(offsetof(DatabaseSlot, IndexVector) == 66);
static_assert(offsetof(DatabaseSlot, TemplateBlobSize) == 82);
static_assert(offsetof(DatabaseSlot, TemplateBlob) == 83);
static_assert(offsetof(DatabaseSlot, PayloadBlobSize) == 103);
static_assert(offsetof(DatabaseSlot, PayloadBlob) == 104);

inline constexpr uint8_t kSlotFree = 0;
inline constexpr uint8_t kSlotUsed = 1;
// Chip slot numbers fit in a byte; 0xFF means every slot (or none).
inline constexpr uint8_t kNoSlot = 0xFF;

inline bool IsUsed(const DatabaseSlot& slot) {
    return slot.InUse == kSlotUsed;
}
inline bool IsFree(const DatabaseSlot& slot) {
    return slot.InUse == kSlotFree;
}
// The byte offset of slot `n` in the image, "DatabaseCursor" in log lines.
inline constexpr size_t SlotOffset(size_t n) {
    return n * kDatabaseSlotSize;
}

// Sizes as stored, cut to the room of their fields.
size_t StoredIdentitySize(const DatabaseSlot& slot);
size_t StoredTemplateBlobSize(const DatabaseSlot& slot);
size_t StoredPayloadBlobSize(const DatabaseSlot& slot);

// Index vector form: 32-bit elements as 4 big-endian bytes each.
void StoreIndexElement(uint32_t element, uint8_t out[4]);
uint32_t ReadIndexElement(const DatabaseSlot& slot, size_t index);  // index < 4

// A view of the image: `slots` whole slots in `bytes`.
class DatabaseImage {
  public:
    DatabaseImage(uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(bytes ? size : 0) {}
    size_t SlotCount() const { return m_size / kDatabaseSlotSize; }
    // Slot `n`, or null when it does not lie wholly inside the image.
    DatabaseSlot* Slot(size_t n) const;
    size_t CountUsed() const;
    // The free slot with the lowest number.
    std::optional<size_t> FirstFree() const;
    void Clear(size_t n) const;
    void ClearAll() const;

  private:
    uint8_t* m_bytes;
    size_t m_size;
};

// A chip entry and a database slot stand for the same template when kind,
// sub-factor and the 32 identity bytes are equal: when their keys are equal.
using TemplateKey = std::array<uint8_t, 2 + kSlotIdentityRoom>;
TemplateKey CorrespondenceKey(const FwTemplateEntry& entry);
TemplateKey CorrespondenceKey(const DatabaseSlot& slot);
bool Corresponds(const FwTemplateEntry& entry, const DatabaseSlot& slot);
// An entry in use that this host enrolled: with host UUIDs in the table the
// entry's UUID must be `hostUuid`; without them (`hostUuid` null) every entry in
// use is this host's.
bool BelongsToHost(const FwTemplateEntry& entry, const uint8_t* hostUuid);
