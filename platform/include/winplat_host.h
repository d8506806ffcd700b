// Host-side extension of the Windows stand-in: what the service (host) and a
// driver model (the simulator, test drivers) use to put a device behind a
// HANDLE. Adapters never include this header; they only see win32.h.
//
// Request flow. DeviceIoControl on a device handle builds a WINPLAT_IO_REQUEST
// and passes it to the driver's Dispatch callback. The driver answers it by
// calling WinplatCompleteRequest exactly once, either inside Dispatch or later
// from any thread. Until then the request is outstanding:
//  - without an OVERLAPPED, DeviceIoControl waits for the completion (and, as
//    on Windows, refuses to start without a byte-count pointer);
//  - with one, it follows the Windows I/O manager: STATUS_PENDING (0x103) goes
//    into the OVERLAPPED's Internal and its event is reset before Dispatch.
//    A request the driver completes inside Dispatch, on the dispatching thread,
//    was never pended. Its error becomes the NTSTATUS a driver would give
//    (kept in Internal), and the status's severity decides: a success or a
//    warning (ERROR_MORE_DATA, ERROR_BUSY) is stored in the OVERLAPPED, sets
//    the event and gives the caller its byte count; an error is only returned
//    (FALSE with its error), leaving Internal at STATUS_PENDING and the event
//    reset, so nothing will ever signal that OVERLAPPED. Any other completion
//    (after Dispatch, or from another thread) means the driver pended it:
//    DeviceIoControl returns FALSE with ERROR_IO_PENDING and the completion
//    stores the result in the OVERLAPPED and sets its event.
//  - GetOverlappedResult waits on the event (or the device handle) once and
//    then reads the OVERLAPPED: after an event set by someone else it succeeds
//    with Internal still STATUS_PENDING, as on Windows.
// CancelIoEx calls the driver's Cancel callback for every outstanding request
// on the handle (or the one of the given OVERLAPPED); the driver completes a
// cancelled request, normally with ERROR_OPERATION_ABORTED. The request and its
// buffers stay valid for the driver until it calls WinplatCompleteRequest, and
// must not be touched afterwards.
#pragma once

#include "win32.h"

#ifdef _WIN32
// On Windows these are the device shim's (platform/windows/), linked into the
// host and the tests; the adapters call the system's kernel32.
#ifdef __cplusplus
#define WINPLAT_API extern "C"
#else
#define WINPLAT_API
#endif
#endif

typedef struct WINPLAT_IO_REQUEST {
    HANDLE Device;
    DWORD IoControlCode;
    const void* InputBuffer;
    DWORD InputBufferLength;
    void* OutputBuffer;
    DWORD OutputBufferLength;
    BOOL Overlapped;  // issued with an OVERLAPPED (asynchronous mode)
    // What a completion port bound to the handle would be told: TRUE when the
    // request has an OVERLAPPED whose event lacks the low-order bit, so its
    // completion would queue a packet that points at that OVERLAPPED.
    BOOL QueuesCompletionPacket;
    void* PlatformReserved;
} WINPLAT_IO_REQUEST;

typedef struct WINPLAT_DRIVER {
    void* Context;
    // Takes a new request. Must eventually complete it with WinplatCompleteRequest.
    void (*Dispatch)(void* context, WINPLAT_IO_REQUEST* request);
    // Optional: asked to cancel an outstanding request. Called without any platform
    // lock held; the driver completes the request if it can still cancel it.
    void (*Cancel)(void* context, WINPLAT_IO_REQUEST* request);
    // Optional: the device handle is being closed; no request is outstanding.
    void (*Close)(void* context);
} WINPLAT_DRIVER;

// Opens a device handle bound to `driver` (copied). CloseHandle closes it.
// Returns INVALID_HANDLE_VALUE (last error ERROR_INVALID_PARAMETER) without a Dispatch.
WINPLAT_API HANDLE WinplatOpenDevice(const WINPLAT_DRIVER* driver);

// Completes an outstanding request: `error` is the Win32 result (0 for success),
// `bytesReturned` the number of output bytes written. The count reaches the
// caller as the driver gives it, not capped by the output size, so a driver that
// reports more than it could have written is seen by the caller as it is.
// Returns FALSE if the request was already completed.
WINPLAT_API BOOL WinplatCompleteRequest(WINPLAT_IO_REQUEST* request, DWORD error,
                                        DWORD bytesReturned);

// Where OutputDebugStringA goes. NULL (the default) discards the text.
typedef void (*WINPLAT_DEBUG_SINK)(void* context, const char* text);
WINPLAT_API void WinplatSetDebugSink(WINPLAT_DEBUG_SINK sink, void* context);

#ifdef _WIN32
// Redirects `module`'s own imports of DeviceIoControl and CancelIoEx (and of
// OutputDebugStringA, for the debug sink) to the shim, so its requests on the
// handles of WinplatOpenDevice reach their driver while every other handle, and
// every other module, keeps the system's calls. The host calls it on each
// adapter DLL it loads. FALSE, with the reason in `reason`, when the module does
// not import DeviceIoControl by name through its import table, or delay-loads
// one of them: its calls would bypass the simulated device.
WINPLAT_API BOOL WinplatRouteDriverCalls(HMODULE module, char* reason, size_t reasonSize);
#else
// File-call faults, so tests reach every error path of a file's users.
typedef enum WINPLAT_FILE_CALL {
    WINPLAT_FILE_OPEN,    // CreateFileA, CreateFileW, _wfsopen
    WINPLAT_FILE_READ,    // ReadFile
    WINPLAT_FILE_WRITE,   // WriteFile
    WINPLAT_FILE_FLUSH,   // FlushFileBuffers
    WINPLAT_FILE_CLOSE,   // CloseHandle of a file handle (the handle is still closed)
    WINPLAT_FILE_RENAME,  // MoveFileExW (in scope when either path is)
    WINPLAT_FILE_DELETE   // DeleteFileW
} WINPLAT_FILE_CALL;

// Only calls whose path lies under `folder` (a UTF-8 POSIX path, compared as
// text after making it absolute) count and fail; NULL: every file call. Calls on
// a handle are in scope when the path it was opened with is. Log files are files
// too, which is why the scope exists.
WINPLAT_API void WinplatSetFileFaultScope(const char* folder);
// The `nth` next call of `kind` in scope (1 = the very next) fails with `error`
// and does nothing else, except a WRITE failing with ERROR_DISK_FULL, which first
// writes half of the bytes (a disk that fills part way). Thread-safe.
WINPLAT_API void WinplatFailFileCall(WINPLAT_FILE_CALL kind, ULONG nth, DWORD error);
// Disarms every fault; also clears the scope and the counters.
WINPLAT_API void WinplatClearFileFaults(void);
// Calls of `kind` in scope since the last clear, failed ones included (a sweep
// runs a flow once to count, then fails each call in turn).
WINPLAT_API ULONG WinplatFileCallCount(WINPLAT_FILE_CALL kind);
#endif  // _WIN32
