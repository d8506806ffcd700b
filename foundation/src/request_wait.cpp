#include "foundation/request_wait.h"

#include "foundation/overlapped_state.h"

BOOL WaitForRequest(HANDLE device, OVERLAPPED& overlapped, DWORD* transferred) {
    for (;;) {
        const BOOL ok = GetOverlappedResult(device, &overlapped, transferred, TRUE);
        if (!IsRequestOutstanding(overlapped)) {
            return ok;
        }
        // A completion writes the status before it sets the event: once the
        // event is reset, either the status shows here or the event is set again.
        ResetEvent(EventOf(overlapped));
        if (!IsRequestOutstanding(overlapped)) {
            return GetOverlappedResult(device, &overlapped, transferred, FALSE);
        }
    }
}
