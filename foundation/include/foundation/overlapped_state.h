// The state an adapter context's OVERLAPPED carries between requests.
#pragma once

#include <atomic>
#include <cstdint>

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
// refuses the device as busy or waits for a completion that never comes. A
// warning given at once (ERROR_MORE_DATA) was delivered into the OVERLAPPED like
// a completion: its status and count stay as the system wrote them.
inline void ForgetUnpendedRequest(OVERLAPPED& overlapped) {
    if (!IsRequestOutstanding(overlapped)) {
        return;
    }
    std::atomic_ref<ULONG_PTR>(overlapped.InternalHigh).store(0, std::memory_order_relaxed);
    std::atomic_ref<ULONG_PTR>(overlapped.Internal).store(0, std::memory_order_release);
}

// The low-order bit of an OVERLAPPED's event keeps the request from queuing a
// packet to a completion port the service may have bound the handle to. The
// adapters' own requests, waited for before the call returns, carry it: a packet
// would point at an OVERLAPPED that is gone (or reused) by the time the service
// reads it. The capture, whose OVERLAPPED the service waits on, does not.
inline HANDLE WithoutCompletionPacket(HANDLE event) {
    return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(event) | uintptr_t{1});
}

// The event an OVERLAPPED names, without that bit.
inline HANDLE EventOf(const OVERLAPPED& overlapped) {
    return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(overlapped.hEvent) & ~uintptr_t{1});
}

// Clears the OVERLAPPED's result fields before it carries a new request; the
// event stays. Never called while a request is outstanding on it.
inline void PrepareOverlapped(OVERLAPPED& overlapped) {
    const HANDLE event = overlapped.hEvent;
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
}
