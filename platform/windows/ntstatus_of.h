// The NTSTATUS a driver completes a request with, for the Win32 error the
// simulated driver gives: what the I/O manager writes into OVERLAPPED.Internal
// and what the system's GetOverlappedResult turns back into the same error.
#pragma once

#include "win32.h"

namespace winplat::shim {

// Aborts, naming the error, when the system does not map the status back to
// `error`: a completion must never reach the adapters as another error.
LONG NtStatusOf(DWORD error);

}  // namespace winplat::shim
