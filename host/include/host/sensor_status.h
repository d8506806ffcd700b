// The sensor's status and reset, as the service asks for them, and the power
// events it passes to all three adapters.
#pragma once

#include "host/biometric_unit.h"
#include "wbf.h"

namespace qorhost {

struct StatusOutcome {
    HRESULT result = S_OK;
    WINBIO_SENSOR_STATUS status = WINBIO_SENSOR_STATUS_UNKNOWN;
};

StatusOutcome QuerySensorStatus(BiometricUnit& unit);
HRESULT ResetSensor(BiometricUnit& unit);
// "ready", "busy", ... for a person; "unknown" for values outside the list.
const char* SensorStatusName(WINBIO_SENSOR_STATUS status);

// A power event told to the sensor, engine and storage adapters in that order.
struct PowerOutcome {
    HRESULT sensor = S_OK;
    HRESULT engine = S_OK;
    HRESULT storage = S_OK;  // S_OK when the unit has no storage adapter
};
PowerOutcome NotifyPowerChange(BiometricUnit& unit, ULONG powerEvent);

}  // namespace qorhost
