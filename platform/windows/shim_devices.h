// The simulated devices of the Windows build and their outstanding requests:
// the part of the I/O manager the device shim models. Each device is a real
// event handle (so a wait on the device handle, as GetOverlappedResult makes
// when the OVERLAPPED has no event, works) bound to a driver model; requests
// reach the driver as WINPLAT_IO_REQUESTs, as on Linux.
//
// One SRW lock guards everything here; driver callbacks run without it. It is
// not a std::mutex so that the shim's own CloseHandle, which the C++ runtime's
// thread library also calls, never waits on that library.
#pragma once

#include "winplat_host.h"

namespace winplat::shim {

// The shim's DeviceIoControl, CancelIoEx and CloseHandle: on a simulated device
// they do what the I/O manager does; on any other handle they call the system.
BOOL WINAPI DeviceIoControlShim(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                DWORD outSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped);
BOOL WINAPI CancelIoExShim(HANDLE device, LPOVERLAPPED overlapped);
BOOL WINAPI CloseHandleShim(HANDLE handle);

}  // namespace winplat::shim
