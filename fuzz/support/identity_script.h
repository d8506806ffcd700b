// How a fuzz input spells a WINBIO_IDENTITY: a kind byte (0 null, 1 wildcard,
// 2 GUID, 3 SID, 4 secure id), then its value (wildcard: 4 bytes; GUID: 16;
// SID: a size byte, at most the SID room, and the bytes; secure id: 32).
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "wbf.h"

WINBIO_IDENTITY ReadIdentity(FuzzInput& input);
void WriteIdentity(std::vector<uint8_t>& out, const WINBIO_IDENTITY& identity);
