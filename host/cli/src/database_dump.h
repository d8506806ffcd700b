// The template database file decoded slot by slot, read straight from disk: a
// headerless file of 124-byte slots, one per template slot of the chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wbiohost {

inline constexpr size_t kDatabaseSlotSize = 124;
// More slots than any chip has (slot numbers are one byte).
inline constexpr size_t kMaximumDatabaseSlots = 256;

struct DumpedSlot {
    size_t number = 0;
    uint8_t inUse = 0;         // 1 in use, 0 free, anything else neither
    uint8_t identityType = 0;  // 0 SID, 1 secure id, 2 GUID
    uint8_t subFactor = 0;
    std::string identity;                   // decoded for a person
    std::string accountSid;                 // the account of the record, empty when it has none
    nlohmann::ordered_json identityObject;  // both for a script (identity_json.h);
    nlohmann::ordered_json accountObject;   // null when the record has no account
    std::vector<uint32_t> indexVector;
    std::vector<uint8_t> templateBlob;
    std::vector<uint8_t> payloadBlob;
    bool allZero = false;
};

// False with `error` when the file cannot be read or is not a whole number of
// slots (or more than the maximum).
bool DumpDatabase(const std::string& path, std::vector<DumpedSlot>* slots, std::string* error);

}  // namespace wbiohost
