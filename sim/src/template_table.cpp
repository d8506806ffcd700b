/*
 * Lays the simulated slots out as the byte table that a template request reports, and searches the
 * same slots from the lowest number up. A slot's index in the vector is also its entry number in
 * the table.
 */
#include "template_table.h"

#include <cstring>

#include "foundation/messages.h"

namespace qorsim::detail {

std::vector<uint8_t> EncodeTemplateTable(const std::vector<TemplateSlot>& slots, bool hostUuid) {
    const size_t entrySize = FwTemplateEntrySize(hostUuid);
    // Entries are not packed: with slots 0 and 2 in use, entry 1 stays all zero and reads as free.
    std::vector<uint8_t> table(slots.size() * entrySize, 0);
    for (size_t i = 0; i < slots.size(); ++i) {
        const TemplateSlot& slot = slots[i];
        if (!slot.inUse) {
            continue;
        }
        uint8_t* entry = table.data() + i * entrySize;
        entry[kFwEntryInUseAt] = kFwEntryInUse;
        entry[kFwEntryKindAt] = slot.kind;
        entry[kFwEntrySubFactorAt] = slot.subFactor;
        std::memcpy(entry + kFwEntryIdentityAt, slot.identity.data(), slot.identity.size());
        if (hostUuid) {
            std::memcpy(entry + kFwEntryHostUuidAt, slot.hostUuid.data(), slot.hostUuid.size());
        }
    }
    return table;
}

std::optional<size_t> FirstFreeSlot(const std::vector<TemplateSlot>& slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].inUse) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> FindFinger(const std::vector<TemplateSlot>& slots, uint32_t finger) {
    for (size_t i = 0; i < slots.size(); ++i) {
        // The finger value counts only while the slot is in use, so a free slot holding the same
        // number is passed over.
        if (slots[i].inUse && slots[i].finger == finger) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace qorsim::detail
