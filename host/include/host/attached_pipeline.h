// The loaded adapters attached and activated on one pipeline in the service's
// order, for callers that drive the slots themselves (the benchmarks' lanes,
// the slot-level tests) and need no database: Attach sensor, engine, storage;
// PipelineInit storage, engine, sensor; Activate storage, engine, sensor. When
// it goes: Deactivate sensor, engine, storage; PipelineCleanup; Detach storage,
// engine, sensor, then the device handle closes. Only what was done is undone.
// Client operations go through the service model (host/service/) instead.
#pragma once

#include "host/pipeline.h"
#include "wbf.h"

namespace qorhost {

class AttachedPipeline {
  public:
    // Any table may be missing but the sensor's and the engine's.
    AttachedPipeline(UniqueHandle device, const AdapterTables& tables);
    ~AttachedPipeline();
    AttachedPipeline(const AttachedPipeline&) = delete;
    AttachedPipeline& operator=(const AttachedPipeline&) = delete;

    // Stops at the first failure and names its slot in `failedSlot`.
    HRESULT Open(const char** failedSlot = nullptr);

    WINBIO_PIPELINE* Get() { return m_pipeline.Get(); }
    HANDLE SensorHandle() const { return m_pipeline.SensorHandle(); }

  private:
    enum Step { kAttached, kInitialised, kActivated, kSteps };
    void Close();

    Pipeline m_pipeline;
    // What each adapter (sensor, engine, storage) has been through.
    bool m_done[3][kSteps] = {};
};

}  // namespace qorhost
