// The three ways the adapters issue a driver request, and the common mapping
// of a failed request to an HRESULT.
#pragma once

#include "win32.h"

// Sync: returns only once the request has completed, issued with an OVERLAPPED
// and event of its own and waited for. Succeeds when the request does and, if
// `minimumAnswer` is nonzero, at least that many bytes came back (a short
// answer leaves the last error 0, which maps to a device failure). The byte
// count, bounded by `outputSize`, goes to `bytesReturned` (0 on failure), which
// may be null. Fails with ERROR_NOT_ENOUGH_MEMORY when no event can be made.
bool IssueSync(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output,
               DWORD outputSize, DWORD* bytesReturned = nullptr, DWORD minimumAnswer = 0);

// Overlapped, pending: starts the request on `overlapped`. True when it completed
// at once or is pending (ERROR_IO_PENDING); the caller collects it later. A
// request failed at once was never pended: the OVERLAPPED is marked finished
// (see ForgetUnpendedRequest) and the last error is the driver's.
bool IssueOverlappedPending(HANDLE device, DWORD code, const void* input, DWORD inputSize,
                            void* output, DWORD outputSize, OVERLAPPED* overlapped);

// Overlapped, wait: starts the request on `overlapped` and, if it pends, clears
// the last error and waits for it. `*receivedSize` gets the byte count, bounded
// by `outputSize` (its low 32 bits are offered to DeviceIoControl), and
// `*operationStatus` the thread's last error after the calls (0 after a request
// that succeeded, at once or after pending). Returns the request's success. Only
// a pended request is waited for; one failed at once leaves the OVERLAPPED
// marked finished.
bool IssueOverlappedWait(HANDLE device, DWORD code, const void* input, DWORD inputSize,
                         void* output, DWORD outputSize, SIZE_T* receivedSize,
                         OVERLAPPED* overlapped, ULONG* operationStatus);

// Common failure mapping: 995, 1223 and 1291 give WINBIO_E_CANCELED, anything else
// WINBIO_E_DEVICE_FAILURE.
HRESULT MapDriverFailure(DWORD lastError);
// The capture variation: ERROR_DEVICE_NOT_AVAILABLE becomes its own HRESULT
// (0x800710DF) before the common mapping.
HRESULT MapCaptureFailure(DWORD lastError);
// The cancel variation: ERROR_NOT_FOUND (nothing to cancel) counts as success.
HRESULT MapCancelFailure(DWORD lastError);

// Logs "<requestWord> IoControl fail. LastErr:<n>" at the error level under the
// caller's operation name and line, then maps the (re-read) last error.
HRESULT ReportDriverFailure(const char* function, int32_t line, const char* requestWord);
