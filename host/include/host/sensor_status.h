// What the sensor's status query and a power event told to the three
// adapters answer, as the service model and the command line report them.
#pragma once

#include "wbf.h"

namespace qorhost {

struct StatusOutcome {
    HRESULT result = S_OK;
    WINBIO_SENSOR_STATUS status = WINBIO_SENSOR_STATUS_UNKNOWN;
};

// "ready", "busy", ... for a person; "unknown" for values outside the list.
const char* SensorStatusName(WINBIO_SENSOR_STATUS status);

// A power event told to the sensor, engine and storage adapters in that order.
struct PowerOutcome {
    HRESULT sensor = S_OK;
    HRESULT engine = S_OK;
    HRESULT storage = S_OK;  // S_OK when the unit has no storage adapter
};

}  // namespace qorhost
