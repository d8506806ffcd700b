// Log lines of the engine slots: entry "->" and exit "hr: %#x" at trace level
// under the slot's own name, everything else through QLOG.
#pragma once

#include "foundation/log.h"

#define ENGINE_LOG_ENTRY(function) QLOG(LOG_LEVEL_TRACE, (function), "->")
#define ENGINE_LOG_EXIT(function, hr) \
    QLOG(LOG_LEVEL_TRACE, (function), "hr: %#x", static_cast<unsigned>(hr))
