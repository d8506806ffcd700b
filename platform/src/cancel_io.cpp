/*
 * Passes a cancel call on to the requests of a device handle and reports only whether any matched;
 * each cancelled request still ends through its own completion.
 */
#include "call_guard.h"
#include "device_object.h"
#include "io_requests.h"

using namespace winplat;

BOOL WINAPI CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        const auto object = LookupHandle(hFile);
        if (!object || object->Kind() == HandleKind::Event) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // File writes complete before they return, so only devices have requests to cancel.
        const size_t matched =
            object->Kind() == HandleKind::Device
                ? CancelRequests(static_cast<DeviceObject&>(*object), lpOverlapped)
                : 0;
        // A file handle is valid here, so it gets ERROR_NOT_FOUND rather than
        // ERROR_INVALID_HANDLE.
        if (matched == 0) {
            SetLastError(ERROR_NOT_FOUND);
            return FALSE;
        }
        return TRUE;
    });
}
