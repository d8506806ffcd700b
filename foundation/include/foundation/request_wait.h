// Waiting for a pended request until it has really completed.
#pragma once

#include "win32.h"

// GetOverlappedResult with wait=TRUE for a request on `overlapped`, which
// carries an event. That call waits on the event once: an event someone else
// set (the service holds the capture's event) ends the wait while the request
// still runs, and the call then succeeds with Internal still STATUS_PENDING and
// no answer in the buffer. Such a wake is no completion: the event is reset and
// waited on again until the OVERLAPPED holds the request's result.
BOOL WaitForRequest(HANDLE device, OVERLAPPED& overlapped, DWORD* transferred);
