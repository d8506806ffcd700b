#include <memory>

#include "call_guard.h"
#include "event_object.h"
#include "recycling_allocator.h"

using winplat::EventObject;
using winplat::GuardedCall;
using winplat::LookupHandleAs;

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES /*lpEventAttributes*/, BOOL bManualReset,
                           BOOL bInitialState, LPCWSTR /*lpName*/) {
    // Names are not shared between processes here: every call makes a new event,
    // in the memory of one closed before when there is such.
    return GuardedCall<HANDLE>(nullptr, [&] {
        HANDLE event = winplat::InsertHandle(
            std::allocate_shared<EventObject>(winplat::RecyclingAllocator<EventObject>{},
                                              bManualReset != FALSE, bInitialState != FALSE));
        SetLastError(ERROR_SUCCESS);
        return event;
    });
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        const auto event = LookupHandleAs<EventObject>(hEvent);
        if (!event) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        event->Set();
        return TRUE;
    });
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        const auto event = LookupHandleAs<EventObject>(hEvent);
        if (!event) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        event->Reset();
        return TRUE;
    });
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return GuardedCall<DWORD>(WAIT_FAILED, [&]() -> DWORD {
        // Only events are waitable here; the adapters wait on nothing else.
        const auto event = LookupHandleAs<EventObject>(hHandle);
        if (!event) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        return event->Wait(dwMilliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    });
}
