#include "call_guard.h"
#include "device_object.h"
#include "event_object.h"
#include "overlapped_status.h"

using namespace winplat;

namespace {

// Waits once, as Windows does: on the OVERLAPPED's event, or on the device
// handle itself when it has none. False when there is nothing to wait on.
bool WaitOnce(HANDLE file, const OVERLAPPED& overlapped) {
    if (overlapped.hEvent != nullptr) {
        const auto event = LookupHandleAs<EventObject>(EventHandleOf(overlapped));
        return event && event->Wait(INFINITE);
    }
    const auto device = LookupHandleAs<DeviceObject>(file);
    return device && device->CompletionSignal().Wait(INFINITE);
}

}  // namespace

BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        if (lpOverlapped == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (LoadOverlappedStatus(*lpOverlapped) == kStatusPending) {
            if (!bWait) {
                SetLastError(ERROR_IO_INCOMPLETE);
                return FALSE;
            }
            // One wait, then the OVERLAPPED is read whatever it says: an event
            // someone else set ends the wait while the request still runs, and
            // the call then succeeds with Internal still STATUS_PENDING.
            if (!WaitOnce(hFile, *lpOverlapped)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
        }
        // The status first: once it reads completed, the count written before it is in place.
        const ULONG_PTR status = LoadOverlappedStatus(*lpOverlapped);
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
