// How a request's state is kept in its OVERLAPPED. Internal holds the status:
// kStatusPending while the request runs, 0 on success, kStatusFailed plus the
// Win32 error on failure (bit 32 keeps every 32-bit error apart from the other
// two values). InternalHigh holds the byte count. Completion may come from any
// thread, so both fields are only touched atomically here.
#pragma once

#include <atomic>

#include "win32.h"

namespace winplat {

inline constexpr ULONG_PTR kStatusPending = 0x103;
inline constexpr ULONG_PTR kStatusFailed = ULONG_PTR{1} << 32;

inline void StoreOverlappedPending(OVERLAPPED& overlapped) {
    std::atomic_ref<ULONG_PTR>(overlapped.InternalHigh).store(0, std::memory_order_relaxed);
    std::atomic_ref<ULONG_PTR>(overlapped.Internal)
        .store(kStatusPending, std::memory_order_release);
}

// The status goes last: once a reader sees it, the byte count is in place.
inline void StoreOverlappedResult(OVERLAPPED& overlapped, DWORD error, DWORD bytes) {
    std::atomic_ref<ULONG_PTR>(overlapped.InternalHigh).store(bytes, std::memory_order_relaxed);
    const ULONG_PTR status = error == ERROR_SUCCESS ? 0 : kStatusFailed | error;
    std::atomic_ref<ULONG_PTR>(overlapped.Internal).store(status, std::memory_order_release);
}

inline ULONG_PTR LoadOverlappedStatus(OVERLAPPED& overlapped) {
    return std::atomic_ref<ULONG_PTR>(overlapped.Internal).load(std::memory_order_acquire);
}

inline ULONG_PTR LoadOverlappedBytes(OVERLAPPED& overlapped) {
    return std::atomic_ref<ULONG_PTR>(overlapped.InternalHigh).load(std::memory_order_relaxed);
}

// The Win32 result of a finished status. A value this library never stores
// (the OVERLAPPED was not ours to fill) reads as an invalid argument.
inline DWORD ErrorOfOverlappedStatus(ULONG_PTR status) {
    if (status == 0) {
        return ERROR_SUCCESS;
    }
    if ((status & ~ULONG_PTR{0xFFFFFFFF}) == kStatusFailed) {
        return static_cast<DWORD>(status & 0xFFFFFFFF);
    }
    return ERROR_INVALID_PARAMETER;
}

}  // namespace winplat
