/*
 * Forwards status, reset and power calls to the adapters of a unit's pipeline and turns status
 * values into text; the sensor and engine tables must be present, while storage may be missing.
 */
#include "host/sensor_status.h"

namespace qorhost {

StatusOutcome QuerySensorStatus(BiometricUnit& unit) {
    WINBIO_PIPELINE* p = unit.Pipeline();
    StatusOutcome outcome;
    outcome.result = p->SensorInterface->QueryStatus(p, &outcome.status);
    return outcome;
}

HRESULT ResetSensor(BiometricUnit& unit) {
    WINBIO_PIPELINE* p = unit.Pipeline();
    return p->SensorInterface->Reset(p);
}

const char* SensorStatusName(WINBIO_SENSOR_STATUS status) {
    switch (status) {
        case WINBIO_SENSOR_ACCEPT:
            return "accept";
        case WINBIO_SENSOR_REJECT:
            return "reject";
        case WINBIO_SENSOR_READY:
            return "ready";
        case WINBIO_SENSOR_BUSY:
            return "busy";
        case WINBIO_SENSOR_NOT_CALIBRATED:
            return "not calibrated";
        case WINBIO_SENSOR_FAILURE:
            return "failure";
        // Takes in WINBIO_SENSOR_STATUS_UNKNOWN, which is 0, and values above 6.
        default:
            return "unknown";
    }
}

PowerOutcome NotifyPowerChange(BiometricUnit& unit, ULONG powerEvent) {
    WINBIO_PIPELINE* p = unit.Pipeline();
    PowerOutcome outcome;
    // The calls do not depend on each other's result: the engine is told even if the sensor fails,
    // and the outcome keeps their codes apart.
    outcome.sensor = p->SensorInterface->NotifyPowerChange(p, powerEvent);
    outcome.engine = p->EngineInterface->NotifyPowerChange(p, powerEvent);
    if (p->StorageInterface != nullptr) {
        outcome.storage = p->StorageInterface->NotifyPowerChange(p, powerEvent);
    }
    return outcome;
}

}  // namespace qorhost
