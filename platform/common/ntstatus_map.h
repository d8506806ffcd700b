// The NTSTATUS a driver completes a request with, for the Win32 error the
// driver models give: what the I/O manager writes into OVERLAPPED.Internal,
// and the error GetOverlappedResult turns it back into. Shared by the Linux
// stand-in and the Windows device shim, so one set of tests reads both.
#pragma once

#include "win32.h"

namespace winplat {

inline constexpr ULONG kNtStatusPending = 0x103;

// The status for `error`: the driver's usual one where there is such, else an
// error status of the Win32 facility (0xC007xxxx), which maps back to the error.
ULONG NtStatusOfError(DWORD error);

// RtlNtStatusToDosError for the statuses NtStatusOfError gives; any other reads
// as ERROR_MR_MID_NOT_FOUND (317), as on Windows.
DWORD ErrorOfNtStatus(ULONG status);

// Severity 2: the request completed with a warning (ERROR_MORE_DATA,
// ERROR_BUSY). The I/O manager delivers it as a success, through the OVERLAPPED
// and the event, even when the driver gave it at once.
inline bool IsNtWarning(ULONG status) {
    return (status >> 30) == 2;
}

// Severity 3: a failure. Given at once, it is only returned by DeviceIoControl.
inline bool IsNtError(ULONG status) {
    return (status >> 30) == 3;
}

}  // namespace winplat
