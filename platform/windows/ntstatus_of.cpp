#include "ntstatus_of.h"

#include <cstdio>
#include <cstdlib>

namespace winplat::shim {
namespace {

struct Mapping {
    DWORD error;
    ULONG status;
};

// The statuses a driver uses for the errors it reports most; RtlNtStatusToDosError
// maps each back to the error beside it.
constexpr Mapping kStatuses[] = {
    {ERROR_SUCCESS, 0x00000000},                    // STATUS_SUCCESS
    {ERROR_MORE_DATA, 0x80000005},                  // STATUS_BUFFER_OVERFLOW (a warning)
    {ERROR_INVALID_FUNCTION, 0xC0000010},           // STATUS_INVALID_DEVICE_REQUEST
    {ERROR_INVALID_PARAMETER, 0xC000000D},          // STATUS_INVALID_PARAMETER
    {ERROR_GEN_FAILURE, 0xC0000001},                // STATUS_UNSUCCESSFUL
    {ERROR_INSUFFICIENT_BUFFER, 0xC0000023},        // STATUS_BUFFER_TOO_SMALL
    {ERROR_OPERATION_ABORTED, 0xC0000120},          // STATUS_CANCELLED
    {ERROR_NOT_ENOUGH_MEMORY, 0xC0000017},          // STATUS_NO_MEMORY
    {ERROR_NOT_READY, 0xC00000A3},                  // STATUS_DEVICE_NOT_READY
    {ERROR_IO_DEVICE, 0xC0000185},                  // STATUS_IO_DEVICE_ERROR
    {ERROR_SEM_TIMEOUT, 0xC00000B5},                // STATUS_IO_TIMEOUT
    {ERROR_NOT_SUPPORTED, 0xC00000BB},              // STATUS_NOT_SUPPORTED
    {ERROR_ACCESS_DENIED, 0xC0000022},              // STATUS_ACCESS_DENIED
    {ERROR_CRC, 0xC000003F},                        // STATUS_CRC_ERROR
    {ERROR_DRIVER_PROCESS_TERMINATED, 0xC0000450},  // STATUS_DRIVER_PROCESS_TERMINATED
};

using NtToDos = ULONG(WINAPI*)(LONG);

NtToDos SystemMapping() {
    static const NtToDos mapping = reinterpret_cast<NtToDos>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlNtStatusToDosError")));
    return mapping;
}

}  // namespace

LONG NtStatusOf(DWORD error) {
    ULONG status = 0;
    bool known = false;
    for (const Mapping& mapping : kStatuses) {
        if (mapping.error == error) {
            status = mapping.status;
            known = true;
        }
    }
    if (!known) {
        // Any other Win32 error travels as an error status of the Win32 facility.
        status = 0xC0070000u | (error & 0xFFFFu);
    }
    const NtToDos mapping = SystemMapping();
    if (error != ERROR_SUCCESS &&
        (mapping == nullptr || mapping(static_cast<LONG>(status)) != error)) {
        std::fprintf(stderr,
                     "device shim: the system maps no status back to error %lu (tried 0x%08lx)\n",
                     static_cast<unsigned long>(error), static_cast<unsigned long>(status));
        std::fflush(stderr);
        std::abort();
    }
    return static_cast<LONG>(status);
}

}  // namespace winplat::shim
