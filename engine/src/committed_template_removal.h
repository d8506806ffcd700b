// Takes back a template the chip has just committed, when the storage adapter
// refused its record: a template left on the chip would still identify its
// finger, and a retry would be refused as a duplicate.
#pragma once

#include <cstdint>

#include "engine_context.h"
#include "foundation/messages.h"
#include "wbf.h"

// Reads the chip's template table and deletes every entry in use on `subFactor`
// whose identity field is `identity` (the 32 bytes of the commit message) and,
// when `hostUuid` is given, that this host enrolled. The duplicate scan before
// the commit found none such, so only the new template can match. Failures are
// logged and otherwise ignored: the caller reports the storage failure, and the
// next database open removes a template that has no record. True when every
// matching entry was deleted.
bool RemoveCommittedTemplate(HANDLE sensor, WINIBIO_ENGINE_CONTEXT& context, const char* function,
                             const uint8_t (&identity)[kIdentityValueSize], uint8_t subFactor,
                             const uint8_t* hostUuid);
