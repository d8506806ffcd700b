#include "host/sensor_status.h"

namespace qorhost {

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

}  // namespace qorhost
