/*
 * Holds one constant record per adapter kind, from which the loader takes the display name and the
 * export to look up. The records are function statics, so a returned reference stays valid while
 * the program runs.
 */
#include "host/adapter_kind.h"

namespace qorhost {

// The file names each build gives the adapters (the targets have no prefix).
#ifdef _WIN32
#define QOR_ADAPTER_FILE(name) name ".dll"
#else
#define QOR_ADAPTER_FILE(name) name ".so"
#endif

const AdapterKindInfo& InfoOf(AdapterKind kind) {
    static const AdapterKindInfo kSensor = {
        "sensor", "WbioQuerySensorInterface", QOR_ADAPTER_FILE("QorSensorAdapter"), 6,
        0,        WINBIO_ADAPTER_TYPE_SENSOR, sizeof(WINBIO_SENSOR_INTERFACE)};
    static const AdapterKindInfo kEngine = {
        "engine", "WbioQueryEngineInterface", QOR_ADAPTER_FILE("QorEngineAdapter"), 6,
        0,        WINBIO_ADAPTER_TYPE_ENGINE, sizeof(WINBIO_ENGINE_INTERFACE)};
    static const AdapterKindInfo kStorage = {
        "storage", "WbioQueryStorageInterface", QOR_ADAPTER_FILE("QorStorageAdapter"), 5,
        0,         WINBIO_ADAPTER_TYPE_STORAGE, sizeof(WINBIO_STORAGE_INTERFACE)};
    // Sensor shares the final return, so a value outside the enum also gets the sensor record and
    // a reference is returned on every path.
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
