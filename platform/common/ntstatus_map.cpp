#include "ntstatus_map.h"

namespace winplat {
namespace {

struct Mapping {
    DWORD error;
    ULONG status;
};

// Errors the stand-in's win32.h does not name; the values are the system's.
constexpr DWORD kErrorNotReady = 21;
constexpr DWORD kErrorCrc = 23;
constexpr DWORD kErrorSemTimeout = 121;
constexpr DWORD kErrorBusy = 170;
constexpr DWORD kErrorMrMidNotFound = 317;
constexpr ULONG kWin32FacilityError = 0xC0070000u;

// The statuses a driver uses for the errors it reports most; RtlNtStatusToDosError
// maps each back to the error beside it.
constexpr Mapping kStatuses[] = {
    {ERROR_SUCCESS, 0x00000000},                    // STATUS_SUCCESS
    {ERROR_MORE_DATA, 0x80000005},                  // STATUS_BUFFER_OVERFLOW (a warning)
    {kErrorBusy, 0x80000011},                       // STATUS_DEVICE_BUSY (a warning)
    {ERROR_INVALID_FUNCTION, 0xC0000010},           // STATUS_INVALID_DEVICE_REQUEST
    {ERROR_INVALID_PARAMETER, 0xC000000D},          // STATUS_INVALID_PARAMETER
    {ERROR_GEN_FAILURE, 0xC0000001},                // STATUS_UNSUCCESSFUL
    {ERROR_INSUFFICIENT_BUFFER, 0xC0000023},        // STATUS_BUFFER_TOO_SMALL
    {ERROR_OPERATION_ABORTED, 0xC0000120},          // STATUS_CANCELLED
    {ERROR_NOT_ENOUGH_MEMORY, 0xC0000017},          // STATUS_NO_MEMORY
    {kErrorNotReady, 0xC00000A3},                   // STATUS_DEVICE_NOT_READY
    {ERROR_IO_DEVICE, 0xC0000185},                  // STATUS_IO_DEVICE_ERROR
    {kErrorSemTimeout, 0xC00000B5},                 // STATUS_IO_TIMEOUT
    {ERROR_NOT_SUPPORTED, 0xC00000BB},              // STATUS_NOT_SUPPORTED
    {ERROR_ACCESS_DENIED, 0xC0000022},              // STATUS_ACCESS_DENIED
    {kErrorCrc, 0xC000003F},                        // STATUS_CRC_ERROR
    {ERROR_DRIVER_PROCESS_TERMINATED, 0xC0000450},  // STATUS_DRIVER_PROCESS_TERMINATED
};

}  // namespace

ULONG NtStatusOfError(DWORD error) {
    for (const Mapping& mapping : kStatuses) {
        if (mapping.error == error) {
            return mapping.status;
        }
    }
    return kWin32FacilityError | (error & 0xFFFFu);
}

DWORD ErrorOfNtStatus(ULONG status) {
    for (const Mapping& mapping : kStatuses) {
        if (mapping.status == status) {
            return mapping.error;
        }
    }
    if ((status & 0xFFFF0000u) == kWin32FacilityError) {
        return status & 0xFFFFu;
    }
    return kErrorMrMidNotFound;
}

}  // namespace winplat
