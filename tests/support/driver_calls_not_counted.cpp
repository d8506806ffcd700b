// On Windows a driver request is a system call: the I/O manager and the driver
// allocate in the kernel, never on the caller's heap. Here the platform's I/O
// path and the simulated driver run in the process, so this executable puts
// itself in front of DeviceIoControl (it exports the symbol, and the adapters
// bind to the first definition the dynamic linker finds) and leaves the
// allocations made inside it out of the caller's count.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "allocation_counter.h"
#include "win32.h"

namespace {

using DeviceIoControlCall = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD,
                                          LPOVERLAPPED);

DeviceIoControlCall PlatformDeviceIoControl() {
    static const DeviceIoControlCall call = [] {
        auto* found = reinterpret_cast<DeviceIoControlCall>(dlsym(RTLD_NEXT, "DeviceIoControl"));
        if (found == nullptr) {
            std::fprintf(stderr, "the platform's DeviceIoControl is not loaded\n");
            std::abort();
        }
        return found;
    }();
    return call;
}

}  // namespace

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                            DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize,
                            LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) {
    const alloccount::NotCounted kernelSide;
    return PlatformDeviceIoControl()(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize,
                                     lpOutBuffer, nOutBufferSize, lpBytesReturned, lpOverlapped);
}
