// The chip's template table as the storage adapter reads it, and the chip's
// template deletions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/messages.h"
#include "storage_context.h"

enum class ZeroFirst { Yes, No };
// Reads IOCTL_VENDOR_GETFWTEMPLATE into m_pFwTemplate. False when the request
// fails or answers fewer bytes than the table: the buffer is then all zero (no
// entry in use), never half an old table and half a new one. The thread's last
// error is the request's (0 for a short answer). m_bFwTemplateRead says which.
bool ReadChipTable(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, ZeroFirst zeroFirst);

// The table in m_pFwTemplate.
FwTemplateTable ChipTable(const WINIBIO_STORAGE_CONTEXT& context);
// This host's UUID when the table carries host UUIDs, else null.
const uint8_t* HostUuidOf(const WINIBIO_STORAGE_CONTEXT& context);
// Marks chip slot `slot` free in the cached table, after the chip deleted it.
void MarkChipSlotFree(WINIBIO_STORAGE_CONTEXT& context, size_t slot);

// IOCTL_VENDOR_DELETERECORD of one slot, or of every slot with kNoSlot.
bool DeleteChipSlot(HANDLE sensor, uint8_t slot);

// Marks every chip slot free in the cached table, after a delete-all.
void MarkAllChipSlotsFree(WINIBIO_STORAGE_CONTEXT& context);

// Deletes this host's templates on the chip: with host UUIDs, reads the table
// and deletes this host's entries one by one, logging "Template <verb> record
// position: <slot>." for each; without them, deletes every template at once
// and, when the driver refuses that, one by one from the table. A table read
// or a single delete that fails gives its mapped result, also when the driver
// does not know the request: a template it leaves would still identify.
HRESULT DeleteHostTemplates(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, const char* function,
                            const char* verb, ZeroFirst zeroFirst);
