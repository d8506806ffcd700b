#include "database_check.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "database_dump.h"
#include "database_slot_layout.h"
#include "foundation/messages.h"

namespace wbiohost {

namespace {

namespace fs = std::filesystem;

using namespace slotlayout;

// What is wrong with a used slot, or nothing.
std::string UsedSlotDamage(const uint8_t* slot) {
    const uint8_t type = slot[kIdentityType];
    const size_t identitySize = slot[kIdentitySize];
    if (type != kIdentityKindSid && type != kIdentityKindSecure && type != kIdentityKindGuid) {
        return "identity type " + std::to_string(type) + " is none a record has";
    }
    const size_t room = type == kIdentityKindSecure ? kIdentityValueSize
                        : type == kIdentityKindGuid ? kGuidBytes
                                                    : kAccountSidRoom;
    const bool exact = type != kIdentityKindSid;
    if (identitySize > room || (exact && identitySize != room)) {
        return "identity of " + std::to_string(identitySize) + " bytes for its type";
    }
    const struct {
        size_t at;
        size_t room;
        const char* what;
    } sizes[] = {{kAccountSidSize, kAccountSidRoom, "account SID"},
                 {kIndexElementCount, kMaximumIndexElements, "index vector"},
                 {kTemplateBlobSize, kBlobRoom, "template blob"},
                 {kPayloadBlobSize, kBlobRoom, "payload blob"}};
    for (const auto& size : sizes) {
        if (slot[size.at] > size.room) {
            return std::string(size.what) + " of " + std::to_string(slot[size.at]) +
                   " where the slot holds " + std::to_string(size.room);
        }
    }
    return std::string();
}

}  // namespace

std::string DatabaseDamage(const std::string& path, size_t chipSlots) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return "it is a folder, not a file";
    }
    const size_t expected = chipSlots * kDatabaseSlotSize;
    const uintmax_t size = fs::file_size(path, error);
    if (error) {
        return "it cannot be read (" + error.message() + ")";
    }
    if (size != expected) {
        return std::to_string(size) + " bytes, where this device's " + std::to_string(chipSlots) +
               " slots make " + std::to_string(expected);
    }
    std::vector<uint8_t> bytes(expected);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<size_t>(in.gcount()) != expected) {
        return "it cannot be read whole";
    }
    for (size_t n = 0; n < chipSlots; ++n) {
        const uint8_t* slot = bytes.data() + n * kDatabaseSlotSize;
        const uint8_t inUse = slot[kInUse];
        std::string damage;
        if (inUse > 1) {
            damage = "in-use byte " + std::to_string(inUse) + " is neither used nor free";
        } else if (inUse == 1) {
            damage = UsedSlotDamage(slot);
        }
        if (!damage.empty()) {
            return "slot " + std::to_string(n) + ": " + damage;
        }
    }
    return std::string();
}

}  // namespace wbiohost
