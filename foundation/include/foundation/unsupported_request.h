// Which failures of a driver request mean that the driver does not know the
// request at all. Only those let an operation carry on as if the request were
// not there; any other failure (busy, aborted, device error) is a real failure.
#pragma once

#include "win32.h"

// ERROR_NOT_SUPPORTED and ERROR_INVALID_FUNCTION.
bool IsUnsupportedRequest(DWORD lastError);
