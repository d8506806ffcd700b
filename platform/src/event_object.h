// A Win32 event: manual-reset events stay signalled until reset; auto-reset
// events release one waiter and reset themselves.
#pragma once

#include <condition_variable>
#include <mutex>

#include "handle_table.h"

namespace winplat {

class EventObject : public HandleObject {
  public:
    static constexpr HandleKind kKind = HandleKind::Event;

    EventObject(bool manualReset, bool initialState);

    void Set();
    void Reset();
    // True when the event was (or became) signalled within `milliseconds`
    // (INFINITE waits for ever). An auto-reset event is consumed by the wait.
    bool Wait(DWORD milliseconds);

  private:
    std::mutex m_mutex;
    std::condition_variable m_signalledChanged;
    const bool m_manualReset;
    bool m_signalled;
};

// The event handle an OVERLAPPED names: Windows lets callers set the low bit
// (no completion-port notification), which is not part of the handle.
HANDLE EventHandleOf(const OVERLAPPED& overlapped);
// True when the OVERLAPPED's event carries that bit.
bool HasNoPacketBit(const OVERLAPPED& overlapped);

}  // namespace winplat
