// The thread's last error. This library is loaded once per process, so every
// module that calls GetLastError sees the same per-thread value.
#include "win32.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError(void) {
    return t_lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}
