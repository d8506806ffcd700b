#include "call_guard.h"
#include "event_object.h"
#include "io_requests.h"
#include "overlapped_status.h"

using namespace winplat;

BOOL WINAPI GetOverlappedResult(HANDLE /*hFile*/, LPOVERLAPPED lpOverlapped,
                                LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        if (lpOverlapped == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        ULONG_PTR status = LoadOverlappedStatus(*lpOverlapped);
        if (status == kStatusPending) {
            if (!bWait) {
                SetLastError(ERROR_IO_INCOMPLETE);
                return FALSE;
            }
            // Waiting on the event consumes an auto-reset event, as on Windows.
            // The event may also have been set by someone else (or be absent),
            // so the status itself decides when the wait is over.
            if (lpOverlapped->hEvent != nullptr) {
                if (const auto event = LookupHandleAs<EventObject>(EventHandleOf(*lpOverlapped))) {
                    event->Wait(INFINITE);
                }
            }
            WaitWhileOverlappedPending(*lpOverlapped);
            status = LoadOverlappedStatus(*lpOverlapped);
        }
        if (lpNumberOfBytesTransferred != nullptr) {
            *lpNumberOfBytesTransferred = static_cast<DWORD>(LoadOverlappedBytes(*lpOverlapped));
        }
        const DWORD error = ErrorOfOverlappedStatus(status);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
        return TRUE;
    });
}
