// The chip's match of its last capture (IDENTIFYFEATURE), shared by
// verification and identification.
#pragma once

#include "foundation/messages.h"
#include "wbf.h"

// Sends the request into a zeroed `*answer` and logs its status byte under
// `function`. A failed request is logged and mapped; S_OK otherwise.
HRESULT RequestMatch(HANDLE sensor, const char* function, MatchAnswer* answer);
