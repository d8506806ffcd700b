// The host-side duplicate scan of a commit: does the chip's template table
// already hold this identity on this finger, enrolled from this host?
#pragma once

#include <cstdint>

#include "foundation/messages.h"
#include "wbf.h"

// True when an in-use entry of `table` has `subFactor`, an identity field equal
// to `identity` (secure identity: all 32 bytes; account SID: its AccountSid.Size
// bytes, which the caller has bounded to 1..32; GUID: its 16 bytes as the commit
// sends them) and, when `hostUuid` is given (52-byte entries), this host's UUID.
// A wildcard matches nothing: it is never committed to the chip.
bool TableHoldsDuplicate(const FwTemplateTable& table, const WINBIO_IDENTITY& identity,
                         uint8_t subFactor, const uint8_t* hostUuid);
