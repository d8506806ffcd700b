/*
 * Runs each adapter's query once, on first use, and keeps the result in a function-local static,
 * so later inputs share one table without asking again.
 */
#include "adapter_tables.h"

#include <cstdlib>

#include "foundation/log.h"

namespace {

// Query is deduced, so callers name only Table. Nothing is copied: the reference is to the
// adapter's own table.
template <typename Table, typename Query>
const Table& TableFrom(Query query) {
    Table* table = nullptr;
    if (FAILED(query(&table)) || table == nullptr) {
        std::abort();  // nothing to fuzz without the table
    }
    return *table;
}

}  // namespace

const WINBIO_SENSOR_INTERFACE& SensorTable() {
    static const WINBIO_SENSOR_INTERFACE& table =
        TableFrom<WINBIO_SENSOR_INTERFACE>(WbioQuerySensorInterface);
    return table;
}

const WINBIO_ENGINE_INTERFACE& EngineTable() {
    static const WINBIO_ENGINE_INTERFACE& table =
        TableFrom<WINBIO_ENGINE_INTERFACE>(WbioQueryEngineInterface);
    return table;
}

const WINBIO_STORAGE_INTERFACE& StorageTable() {
    static const WINBIO_STORAGE_INTERFACE& table =
        TableFrom<WINBIO_STORAGE_INTERFACE>(WbioQueryStorageInterface);
    return table;
}

void ForgetLogSinks() {
    CMsg::GetInstance()->RemoveResponders();
}
