// The 32-byte identity value that vendor messages, the chip's template table and
// the database carry, in its three encodings (SID, GUID, secure identifier).
#pragma once

#include <cstdint>

#include "foundation/messages.h"
#include "wbf.h"

// Encodes `identity` into `out` (32 bytes, zero-filled first):
//  - SID: AccountSid.Size bytes of the SID, then zeros;
//  - GUID: Data1, Data2, Data3 most significant byte first, then Data4; 16 zeros;
//  - secure identifier: the 32 bytes as they are.
// Returns false (out left zero) for other types and for a SID larger than 32 bytes.
bool EncodeIdentityValue(const WINBIO_IDENTITY& identity, uint8_t out[kIdentityValueSize]);

// The GUID's 16 bytes in the order they are sent (Data1/2/3 big-endian, Data4).
void EncodeGuidBytes(const GUID& guid, uint8_t out[16]);
GUID DecodeGuidBytes(const uint8_t in[16]);

// Identities built from a chip answer (the identity is cleared first).
inline constexpr ULONG kChipSidSize = 28;
void DecodeSid28(const uint8_t value[kIdentityValueSize], WINBIO_IDENTITY* identity);
void DecodeSecureId(const uint8_t value[kIdentityValueSize], WINBIO_IDENTITY* identity);
void DecodeGuid(const uint8_t value[kIdentityValueSize], WINBIO_IDENTITY* identity);

// True when bytes 28..31 of a chip identity field are zero (a 28-byte SID).
bool HasZeroSidTail(const uint8_t value[kIdentityValueSize]);
