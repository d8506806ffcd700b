// Entry and exit lines of the storage slots, at trace level under the slot's
// own name. A few slots write their exit line without the blank ("hr:%#x").
#pragma once

#include "foundation/log.h"

#define STORAGE_LOG_ENTRY(function) QLOG(LOG_LEVEL_TRACE, (function), "->")
#define STORAGE_LOG_EXIT(function, hr) \
    QLOG(LOG_LEVEL_TRACE, (function), "hr: %#x", static_cast<unsigned>(hr))
#define STORAGE_LOG_EXIT_TIGHT(function, hr) \
    QLOG(LOG_LEVEL_TRACE, (function), "hr:%#x", static_cast<unsigned>(hr))
