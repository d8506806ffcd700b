// The three kinds of adapter the biometric service loads, and what tells them
// apart: the export, the interface version, the adapter type and the table size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wbf.h"

namespace qorhost {

enum class AdapterKind { Sensor, Engine, Storage };

struct AdapterKindInfo {
    const char* name;         // "sensor", "engine", "storage"
    const char* exportName;   // "WbioQuerySensorInterface", ...
    const char* libraryFile;  // file name of this project's adapter ("QorSensorAdapter.so")
    USHORT majorVersion;      // 6, 6, 5
    USHORT minorVersion;      // 0
    ULONG adapterType;        // WINBIO_ADAPTER_TYPE_SENSOR, ...
    size_t tableSize;         // 280, 360, 272
};

const AdapterKindInfo& InfoOf(AdapterKind kind);

}  // namespace qorhost
