#include "database_dump.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "database_slot_layout.h"
#include "identity_json.h"
#include "identity_text.h"

namespace wbiohost {

namespace {

using namespace slotlayout;

// The size must fit the identity's Data array, which is not checked here; both callers cap it at
// 28 first.
std::string SidText(const uint8_t* bytes, size_t size) {
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0, sizeof(identity));
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = static_cast<ULONG>(size);
    std::memcpy(identity.Value.AccountSid.Data, bytes, size);
    return DescribeIdentity(identity);
}

std::string IdentityText(const uint8_t* slot) {
    const uint8_t* value = slot + kIdentityValue;
    // The stored size matters only for a SID; the other kinds print a fixed number of bytes. A
    // size byte of 200 becomes 32 here and 28 in the SID case.
    const size_t size = std::min<size_t>(slot[kIdentitySize], kIdentityValueSize);
    switch (slot[kIdentityType]) {
        case 0:
            return SidText(value, std::min(size, kAccountSidRoom));
        case 1:
            return "secure id " + HexText(value, kIdentityValueSize);
        case 2:
            return "GUID " + HexText(value, 16);
        default:
            return "identity of kind " + std::to_string(slot[kIdentityType]) + " " +
                   HexText(value, kIdentityValueSize);
    }
}

DumpedSlot Decode(const uint8_t* slot, size_t number) {
    DumpedSlot dumped;
    dumped.number = number;
    dumped.inUse = slot[kInUse];
    dumped.identityType = slot[kIdentityType];
    dumped.subFactor = slot[kSubFactor];
    dumped.allZero = std::all_of(slot, slot + kDatabaseSlotSize, [](uint8_t b) { return b == 0; });
    dumped.identity = IdentityText(slot);
    dumped.identityObject = StoredIdentityObject(
        slot[kIdentityType], slot + kIdentityValue,
        std::min<size_t>({slot[kIdentitySize], kIdentityValueSize, kAccountSidRoom}));
    // An account of zero bytes is none: a SID starts with its revision, 1. The
    // record of a secure identity enrolled with no account holds such a one.
    size_t sidSize = std::min<size_t>(slot[kAccountSidSize], kAccountSidRoom);
    if (std::all_of(slot + kAccountSid, slot + kAccountSid + sidSize,
                    [](uint8_t b) { return b == 0; })) {
        sidSize = 0;
    }
    dumped.accountSid = sidSize == 0 ? "" : SidText(slot + kAccountSid, sidSize);
    if (sidSize != 0) {
        dumped.accountObject = StoredIdentityObject(0, slot + kAccountSid, sidSize);
    }
    const size_t elements = std::min<size_t>(slot[kIndexElementCount], kMaximumIndexElements);
    for (size_t k = 0; k < elements; ++k) {
        const uint8_t* e = slot + kIndexVector + 4 * k;
        dumped.indexVector.push_back((static_cast<uint32_t>(e[0]) << 24) | (e[1] << 16) |
                                     (e[2] << 8) | e[3]);
    }
    const size_t templateSize = std::min<size_t>(slot[kTemplateBlobSize], kBlobRoom);
    dumped.templateBlob.assign(slot + kTemplateBlob, slot + kTemplateBlob + templateSize);
    const size_t payloadSize = std::min<size_t>(slot[kPayloadBlobSize], kBlobRoom);
    dumped.payloadBlob.assign(slot + kPayloadBlob, slot + kPayloadBlob + payloadSize);
    return dumped;
}

}  // namespace

bool DumpDatabase(const std::string& path, std::vector<DumpedSlot>* slots, std::string* error) {
    // A folder opens as a stream that reads nothing: it would pass for 0 slots.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        *error = "the template database " + path + " is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the template database " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    constexpr size_t kLimit = kDatabaseSlotSize * kMaximumDatabaseSlots;
    bytes.resize(kLimit + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > kLimit || bytes.size() % kDatabaseSlotSize != 0) {
        *error =
            path + " is not a template database: " +
            (bytes.size() > kLimit
                 ? std::string("larger than ") + std::to_string(kLimit) + " bytes"
                 : std::to_string(bytes.size()) + " bytes, not a whole number of 124-byte slots");
        return false;
    }
    slots->clear();
    for (size_t n = 0; n * kDatabaseSlotSize < bytes.size(); ++n) {
        slots->push_back(Decode(bytes.data() + n * kDatabaseSlotSize, n));
    }
    return true;
}

}  // namespace wbiohost
