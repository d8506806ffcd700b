/*
 * Interprets the raw bytes of the image as 124-byte slots and decides which slot and which chip
 * entry stand for the same template. Slot access goes through one bounds check, and the size
 * helpers cut stored lengths to their fields. The image class does not own its buffer, which must
 * outlive it.
 */
#include "database_slot.h"

#include <algorithm>
#include <cstring>

size_t StoredIdentitySize(const DatabaseSlot& slot) {
    // A damaged size byte of 200 gives 32, the room of the field.
    return std::min<size_t>(slot.IdentitySize, kSlotIdentityRoom);
}

size_t StoredTemplateBlobSize(const DatabaseSlot& slot) {
    return std::min<size_t>(slot.TemplateBlobSize, kSlotBlobRoom);
}

size_t StoredPayloadBlobSize(const DatabaseSlot& slot) {
    return std::min<size_t>(slot.PayloadBlobSize, kSlotBlobRoom);
}

void StoreIndexElement(uint32_t element, uint8_t out[4]) {
    // 0x01020304 is stored as 01 02 03 04, whatever the machine's byte order; ReadIndexElement
    // reverses this.
    out[0] = static_cast<uint8_t>(element >> 24);
    out[1] = static_cast<uint8_t>(element >> 16);
    out[2] = static_cast<uint8_t>(element >> 8);
    out[3] = static_cast<uint8_t>(element);
}

uint32_t ReadIndexElement(const DatabaseSlot& slot, size_t index) {
    // Element 2 starts at byte 8. An index above 3 reads element 3 instead of running into the
    // next field.
    const uint8_t* bytes = slot.IndexVector + 4 * std::min(index, kSlotIndexElementRoom - 1);
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

DatabaseSlot* DatabaseImage::Slot(size_t n) const {
    // A 300-byte image has two whole slots, so slot 2 gives null and the last 52 bytes are not
    // reachable as a slot.
    if (n >= SlotCount()) {
        return nullptr;
    }
    return reinterpret_cast<DatabaseSlot*>(m_bytes + SlotOffset(n));
}

size_t DatabaseImage::CountUsed() const {
    size_t used = 0;
    for (size_t n = 0; n < SlotCount(); ++n) {
        used += IsUsed(*Slot(n)) ? 1 : 0;
    }
    return used;
}

std::optional<size_t> DatabaseImage::FirstFree() const {
    for (size_t n = 0; n < SlotCount(); ++n) {
        // Not the opposite of IsUsed: a slot whose InUse is 2 is neither counted as used nor
        // offered as free.
        if (IsFree(*Slot(n))) {
            return n;
        }
    }
    return std::nullopt;
}

void DatabaseImage::Clear(size_t n) const {
    if (DatabaseSlot* slot = Slot(n)) {
        std::memset(slot, 0, kDatabaseSlotSize);
    }
}

void DatabaseImage::ClearAll() const {
    if (m_size != 0) {
        // Clears the whole buffer, including a tail too short for a slot.
        std::memset(m_bytes, 0, m_size);
    }
}

TemplateKey CorrespondenceKey(const FwTemplateEntry& entry) {
    TemplateKey key{entry.Kind, entry.SubFactor};
    // All 32 bytes enter the key whatever the identity's size, so the bytes after a shorter
    // identity must match too.
    std::memcpy(key.data() + 2, entry.Identity, kSlotIdentityRoom);
    return key;
}

TemplateKey CorrespondenceKey(const DatabaseSlot& slot) {
    TemplateKey key{slot.IdentityType, slot.SubFactor};
    std::memcpy(key.data() + 2, slot.IdentityValue, kSlotIdentityRoom);
    return key;
}

bool Corresponds(const FwTemplateEntry& entry, const DatabaseSlot& slot) {
    return CorrespondenceKey(entry) == CorrespondenceKey(slot);
}

bool BelongsToHost(const FwTemplateEntry& entry, const uint8_t* hostUuid) {
    if (!entry.InUse) {
        return false;
    }
    if (hostUuid == nullptr) {
        return true;
    }
    // An entry without a UUID is not taken for this host's when one is asked for.
    return entry.HostUuid != nullptr && HostUuidEquals(entry.HostUuid, hostUuid);
}
