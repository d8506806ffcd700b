/*
 * Fills a WINBIO_PIPELINE from a sensor handle it takes over and the adapters' tables.
 */
#include "host/pipeline.h"

#include <cstring>

namespace qorhost {

Pipeline::Pipeline(UniqueHandle sensorDevice, const AdapterTables& tables)
    : m_device(std::move(sensorDevice)) {
    // Clears the contexts and FrameworkInterface, which no line below sets.
    std::memset(&m_pipeline, 0, sizeof(m_pipeline));
    m_pipeline.SensorHandle = m_device.Get();
    m_pipeline.EngineHandle = INVALID_HANDLE_VALUE;
    m_pipeline.StorageHandle = INVALID_HANDLE_VALUE;
    m_pipeline.SensorInterface = tables.sensor;
    m_pipeline.EngineInterface = tables.engine;
    m_pipeline.StorageInterface = tables.storage;
}

}  // namespace qorhost
