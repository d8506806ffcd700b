/*
 * Keeps an event's signalled flag under a mutex and lets threads sleep on a condition variable
 * until it is set. A wait on an auto-reset event clears the flag before it gives up the lock, so
 * one Set lets at most one waiter through.
 */
#include "event_object.h"

#include <chrono>
#include <cstdint>

namespace winplat {

EventObject::EventObject(bool manualReset, bool initialState)
    : HandleObject(kKind), m_manualReset(manualReset), m_signalled(initialState) {}

void EventObject::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    if (m_manualReset) {
        m_signalledChanged.notify_all();
    } else {
        m_signalledChanged.notify_one();
    }
}

void EventObject::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool EventObject::Wait(DWORD milliseconds) {
    std::unique_lock lock(m_mutex);
    const auto signalled = [this] { return m_signalled; };
    // INFINITE is 0xFFFFFFFF, which wait_for would take as about 49.7 days.
    if (milliseconds == INFINITE) {
        m_signalledChanged.wait(lock, signalled);
    } else if (!m_signalledChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                            signalled)) {
        return false;
    }
    if (!m_manualReset) {
        m_signalled = false;
    }
    return true;
}

HANDLE EventHandleOf(const OVERLAPPED& overlapped) {
    // An hEvent of 0x1005 gives handle 0x1004.
    return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(overlapped.hEvent) & ~uintptr_t{1});
}

bool HasNoPacketBit(const OVERLAPPED& overlapped) {
    return (reinterpret_cast<uintptr_t>(overlapped.hEvent) & uintptr_t{1}) != 0;
}

}  // namespace winplat
