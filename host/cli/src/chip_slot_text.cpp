/*
 * Presents the identity in a simulated chip's slot as text or as JSON, going by the slot's kind. A
 * SID's length is worked out from its own bytes by SidSize, which both functions use.
 */
#include "chip_slot_text.h"

#include <algorithm>
#include <cstring>

#include "identity_json.h"
#include "identity_text.h"

namespace wbiohost {

namespace {

// A SID: revision, count, authority, sub-authorities, then zeros.
size_t SidSize(const qorsim::TemplateSlot& slot) {
    // Eight fixed bytes and four for each sub-authority: a count of 5 gives 28, and 6 would give
    // 32 but is capped at 28.
    return std::min<size_t>(8 + 4 * size_t{slot.identity[1]}, 28);
}

}  // namespace

std::string ChipIdentityText(const qorsim::TemplateSlot& slot) {
    switch (slot.kind) {
        case 0: {
            WINBIO_IDENTITY identity;
            std::memset(&identity, 0, sizeof(identity));
            identity.Type = WINBIO_ID_TYPE_SID;
            const size_t size = SidSize(slot);
            identity.Value.AccountSid.Size = static_cast<ULONG>(size);
            std::memcpy(identity.Value.AccountSid.Data, slot.identity.data(), size);
            return DescribeIdentity(identity);
        }
        case 1:
            return "secure id " + HexText(slot.identity.data(), slot.identity.size());
        case 2:
            return "GUID " + HexText(slot.identity.data(), 16);
        default:
            return "identity of kind " + std::to_string(slot.kind);
    }
}

nlohmann::ordered_json ChipIdentityObject(const qorsim::TemplateSlot& slot) {
    // For kinds other than a SID, byte 1 is ordinary data and this size has no meaning, though it
    // still lies between 8 and 28.
    return StoredIdentityObject(slot.kind, slot.identity.data(), SidSize(slot));
}

}  // namespace wbiohost
