// The current process's pseudo handle and its count of open handles, which a
// service watches to see that nothing leaks over a long life.
#include "call_guard.h"
#include "handle_table.h"

using namespace winplat;

namespace {

// As on Windows: (HANDLE)-1, never a key of the handle table.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

}  // namespace

HANDLE WINAPI GetCurrentProcess(void) {
    return kCurrentProcess;
}

BOOL WINAPI GetProcessHandleCount(HANDLE hProcess, PDWORD pdwHandleCount) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        if (hProcess != kCurrentProcess) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (pdwHandleCount == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *pdwHandleCount = static_cast<DWORD>(OpenHandleCount());
        return TRUE;
    });
}
