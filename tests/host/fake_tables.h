// Interface tables for loader and pipeline tests: the right head for their kind
// and every operation slot pointing at a stub that only its Attach slot may call.
#pragma once

#include <cstring>

#include "wbf.h"

namespace faketables {

inline HRESULT WINAPI StubAttach(PWINBIO_PIPELINE pipeline) {
    return pipeline != nullptr ? S_OK : E_POINTER;
}

template <typename Table>
Table Make(USHORT major, USHORT minor, ULONG type) {
    Table table;
    std::memset(&table, 0, sizeof(table));
    table.Version = {major, minor};
    table.Type = type;
    table.Size = sizeof(Table);
    const PIBIO_PIPELINE_FN stub = &StubAttach;
    // Slots start after the 32-byte head, 8 bytes each.
    for (size_t at = offsetof(Table, Attach); at + sizeof(stub) <= sizeof(Table);
         at += sizeof(stub)) {
        std::memcpy(reinterpret_cast<unsigned char*>(&table) + at, &stub, sizeof(stub));
    }
    return table;
}

// Empties operation slot `index` (0 is Attach).
template <typename Table>
void ClearSlot(Table& table, size_t index) {
    std::memset(reinterpret_cast<unsigned char*>(&table) + offsetof(Table, Attach) + 8 * index, 0,
                8);
}

inline WINBIO_SENSOR_INTERFACE Sensor() {
    return Make<WINBIO_SENSOR_INTERFACE>(6, 0, WINBIO_ADAPTER_TYPE_SENSOR);
}
inline WINBIO_ENGINE_INTERFACE Engine() {
    return Make<WINBIO_ENGINE_INTERFACE>(6, 0, WINBIO_ADAPTER_TYPE_ENGINE);
}
inline WINBIO_STORAGE_INTERFACE Storage() {
    return Make<WINBIO_STORAGE_INTERFACE>(5, 0, WINBIO_ADAPTER_TYPE_STORAGE);
}

}  // namespace faketables
