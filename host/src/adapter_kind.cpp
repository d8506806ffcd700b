#include "host/adapter_kind.h"

namespace qorhost {

const AdapterKindInfo& InfoOf(AdapterKind kind) {
    static const AdapterKindInfo kSensor = {
        "sensor", "WbioQuerySensorInterface", "QorSensorAdapter.so",          6,
        0,        WINBIO_ADAPTER_TYPE_SENSOR, sizeof(WINBIO_SENSOR_INTERFACE)};
    static const AdapterKindInfo kEngine = {
        "engine", "WbioQueryEngineInterface", "QorEngineAdapter.so",          6,
        0,        WINBIO_ADAPTER_TYPE_ENGINE, sizeof(WINBIO_ENGINE_INTERFACE)};
    static const AdapterKindInfo kStorage = {
        "storage", "WbioQueryStorageInterface", "QorStorageAdapter.so",          5,
        0,         WINBIO_ADAPTER_TYPE_STORAGE, sizeof(WINBIO_STORAGE_INTERFACE)};
    switch (kind) {
        case AdapterKind::Engine:
            return kEngine;
        case AdapterKind::Storage:
            return kStorage;
        case AdapterKind::Sensor:
            break;
    }
    return kSensor;
}

}  // namespace qorhost
