// A stand-in adapter library for the loader tests. FAKE_KIND picks the table
// (1 sensor, 2 engine, 3 storage); FAKE_FAULT the fault it carries:
//   0 none, 1 wrong version, 2 wrong type, 3 wrong size, 4 empty slot,
//   5 no export, 6 export fails, 7 export hands out no table.
#include "fake_tables.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <typename Table>
HRESULT Hand(Table table, Table** out) {
    static Table kept;
    switch (FAKE_FAULT) {
        case 1:
            table.Version.MajorVersion += 1;
            break;
        case 2:
            table.Type = 7;
            break;
        case 3:
            table.Size -= 8;
            break;
        case 4:
            faketables::ClearSlot(table, 12);
            break;
        case 6:
            *out = nullptr;
            return E_FAIL;
        case 7:
            *out = nullptr;
            return S_OK;
        default:
            break;
    }
    kept = table;
    *out = &kept;
    return S_OK;
}

}  // namespace

#if FAKE_FAULT == 5
FAKE_EXPORT HRESULT WINAPI WbioQuerySomethingElse(void** out) {
    *out = nullptr;
    return S_OK;
}
#elif FAKE_KIND == 1
FAKE_EXPORT HRESULT WINAPI WbioQuerySensorInterface(PWINBIO_SENSOR_INTERFACE* out) {
    return Hand(faketables::Sensor(), out);
}
#elif FAKE_KIND == 2
FAKE_EXPORT HRESULT WINAPI WbioQueryEngineInterface(PWINBIO_ENGINE_INTERFACE* out) {
    return Hand(faketables::Engine(), out);
}
#else
FAKE_EXPORT HRESULT WINAPI WbioQueryStorageInterface(PWINBIO_STORAGE_INTERFACE* out) {
    return Hand(faketables::Storage(), out);
}
#endif
