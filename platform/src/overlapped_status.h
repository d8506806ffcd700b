// How a request's state is kept in its OVERLAPPED, as the I/O manager keeps
// it: Internal holds the NTSTATUS (STATUS_PENDING while the request runs, the
// status of its completion after), zero-extended as the 32-bit status of an
// IO_STATUS_BLOCK is; InternalHigh holds the byte count. Completion may come
// from any thread, so both fields are only touched atomically here.
#pragma once

#include <atomic>

#include "ntstatus_map.h"
#include "win32.h"

namespace winplat {

inline constexpr ULONG_PTR kStatusPending = kNtStatusPending;

inline void StoreOverlappedPending(OVERLAPPED& overlapped) {
    std::atomic_ref<ULONG_PTR>(overlapped.InternalHigh).store(0, std::memory_order_relaxed);
    std::atomic_ref<ULONG_PTR>(overlapped.Internal)
        .store(kStatusPending, std::memory_order_release);
}

// The status goes last: once a reader sees it, the byte count is in place.
inline void StoreOverlappedResult(OVERLAPPED& overlapped, DWORD error, DWORD bytes) {
    std::atomic_ref<ULONG_PTR>(overlapped.InternalHigh).store(bytes, std::memory_order_relaxed);
    std::atomic_ref<ULONG_PTR>(overlapped.Internal)
        .store(NtStatusOfError(error), std::memory_order_release);
}

inline ULONG_PTR LoadOverlappedStatus(OVERLAPPED& overlapped) {
    return std::atomic_ref<ULONG_PTR>(overlapped.Internal).load(std::memory_order_acquire);
}

inline ULONG_PTR LoadOverlappedBytes(OVERLAPPED& overlapped) {
    return std::atomic_ref<ULONG_PTR>(overlapped.InternalHigh).load(std::memory_order_relaxed);
}

// GetOverlappedResult's reading of a status: a success or informational one
// (STATUS_PENDING among them) is no failure; a warning or an error is its Win32
// error. A value wider than a status was never written by the I/O manager.
inline DWORD ErrorOfOverlappedStatus(ULONG_PTR status) {
    if (status > 0xFFFFFFFFu) {
        return ErrorOfNtStatus(0xFFFFFFFFu);
    }
    const auto ntStatus = static_cast<ULONG>(status);
    if (!IsNtWarning(ntStatus) && !IsNtError(ntStatus)) {
        return ERROR_SUCCESS;
    }
    return ErrorOfNtStatus(ntStatus);
}

}  // namespace winplat
