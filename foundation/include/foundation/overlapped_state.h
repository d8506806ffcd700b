// The state an adapter context's OVERLAPPED carries between requests.
#pragma once

#include <atomic>

#include "win32.h"

// While a request runs, the system keeps STATUS_PENDING in the OVERLAPPED's
// Internal field (what HasOverlappedIoCompleted tests). The completing thread
// writes that field, so it is read atomically.
inline constexpr ULONG_PTR kOverlappedStatusPending = 0x103;
inline bool IsRequestOutstanding(OVERLAPPED& overlapped) {
    return std::atomic_ref<ULONG_PTR>(overlapped.Internal).load(std::memory_order_acquire) ==
           kOverlappedStatusPending;
}

// Clears the OVERLAPPED's result fields before it carries a new request; the
// event stays. Never called while a request is outstanding on it.
inline void PrepareOverlapped(OVERLAPPED& overlapped) {
    const HANDLE event = overlapped.hEvent;
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
}
