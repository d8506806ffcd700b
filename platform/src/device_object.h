// A device handle: the driver it is bound to and the bookkeeping that lets
// CloseHandle retire it safely.
#pragma once

#include <cstddef>

#include "event_object.h"
#include "handle_table.h"
#include "winplat_host.h"

namespace winplat {

class DeviceObject : public HandleObject {
  public:
    static constexpr HandleKind kKind = HandleKind::Device;

    explicit DeviceObject(const WINPLAT_DRIVER& driver) : HandleObject(kKind), m_driver(driver) {}

    const WINPLAT_DRIVER& Driver() const { return m_driver; }

    // The file object's own event: reset when an overlapped request starts, set
    // when any request on the handle completes. GetOverlappedResult waits on it
    // for an OVERLAPPED without an event, so any completion ends that wait.
    EventObject& CompletionSignal() { return m_completionSignal; }

    // Cancels every outstanding request, waits until the driver has completed
    // them all, then tells the driver the device is closed.
    void OnClose() override;

    // Kept by the request registry, under its lock.
    bool closing = false;
    size_t outstanding = 0;

  private:
    const WINPLAT_DRIVER m_driver;
    EventObject m_completionSignal{true, false};
};

}  // namespace winplat
