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

// A request the driver failed without pending it leaves STATUS_PENDING in
// Internal, and nothing will ever complete it or signal the event. Marking it
// finished keeps the OVERLAPPED from reading as outstanding, so no later slot
// refuses the device as busy or waits for a completion that never comes.
inline void ForgetUnpendedRequest(OVERLAPPED& overlapped) {
    std::atomic_ref<ULONG_PTR>(overlapped.InternalHigh).store(0, std::memory_order_relaxed);
    std::atomic_ref<ULONG_PTR>(overlapped.Internal).store(0, std::memory_order_release);
}

// Clears the OVERLAPPED's result fields before it carries a new request; the
// event stays. Never called while a request is outstanding on it.
inline void PrepareOverlapped(OVERLAPPED& overlapped) {
    const HANDLE event = overlapped.hEvent;
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
}
