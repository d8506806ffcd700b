// A WINBIO_PIPELINE as the biometric service builds it for one biometric unit:
// the sensor's device handle, the three interface tables and room for the three
// adapter contexts. The service's sequences (attach, activate, capture cycles,
// enroll, identify, detach ...) run on top of it by calling the tables' slots with
// Get().
//
// The structure lives inside the object and never moves, since adapters keep
// their contexts in it and may hand out pointers that lead back to it.
#pragma once

#include "host/unique_handle.h"
#include "wbf.h"

namespace qorhost {

// Tables of the pipeline; any of them may be null (a pipeline of only some
// adapters, or with a test's own table in place of one).
struct AdapterTables {
    const WINBIO_SENSOR_INTERFACE* sensor = nullptr;
    const WINBIO_ENGINE_INTERFACE* engine = nullptr;
    const WINBIO_STORAGE_INTERFACE* storage = nullptr;
};

class Pipeline {
  public:
    // SensorHandle = the device (owned: closed when the pipeline goes), EngineHandle
    // and StorageHandle = INVALID_HANDLE_VALUE, contexts and FrameworkInterface null.
    Pipeline(UniqueHandle sensorDevice, const AdapterTables& tables);
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    WINBIO_PIPELINE* Get() { return &m_pipeline; }
    const WINBIO_PIPELINE* Get() const { return &m_pipeline; }
    HANDLE SensorHandle() const { return m_device.Get(); }

  private:
    UniqueHandle m_device;
    WINBIO_PIPELINE m_pipeline;
};

}  // namespace qorhost
