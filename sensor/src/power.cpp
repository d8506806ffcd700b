// NotifyPowerChange: the adapter keeps no power state; it only accepts the
// events the service sends.
#include "foundation/log.h"
#include "foundation/power_event.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

constexpr const char* kNotifyPowerChange = "SensorAdapterNotifyPowerChange";

}  // namespace

HRESULT WINAPI SensorAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kNotifyPowerChange, "->");
        HRESULT hr = E_POINTER;
        if (Pipeline != nullptr) {
            QLOG(LOG_LEVEL_TRACE, kNotifyPowerChange, "PowerEventType: %#x", PowerEventType);
            hr = IsKnownPowerEvent(PowerEventType) ? S_OK : E_INVALIDARG;
        }
        QLOG(LOG_LEVEL_TRACE, kNotifyPowerChange, "hr: %#x", HrText(hr));
        return hr;
    });
}
