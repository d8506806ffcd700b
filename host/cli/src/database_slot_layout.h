// The template database's 124-byte slot as the storage adapter lays it out,
// for the commands that read the file without the adapter (db dump, and the
// check before a command opens the database).
#pragma once

#include <cstddef>

namespace wbiohost::slotlayout {

// Offsets of the fields of a slot, and the room of each.
inline constexpr size_t kInUse = 0;
inline constexpr size_t kIdentityType = 1;
inline constexpr size_t kSubFactor = 2;
inline constexpr size_t kIdentitySize = 3;
inline constexpr size_t kIdentityValue = 4;
inline constexpr size_t kIdentityValueSize = 32;
inline constexpr size_t kAccountSidSize = 36;
inline constexpr size_t kAccountSid = 37;
inline constexpr size_t kAccountSidRoom = 28;
inline constexpr size_t kIndexElementCount = 65;
inline constexpr size_t kIndexVector = 66;
inline constexpr size_t kMaximumIndexElements = 4;
inline constexpr size_t kTemplateBlobSize = 82;
inline constexpr size_t kTemplateBlob = 83;
inline constexpr size_t kPayloadBlobSize = 103;
inline constexpr size_t kPayloadBlob = 104;
inline constexpr size_t kBlobRoom = 20;
inline constexpr size_t kGuidBytes = 16;

}  // namespace wbiohost::slotlayout
