// The built QorSensorAdapter library, loaded with dlopen as the service loads
// it, and a pipeline over a test device.
#pragma once

#include "wbf.h"

// Path of the built library (from the build).
const char* SensorAdapterPath();
// The table handed out by the library's export; the library stays loaded.
const WINBIO_SENSOR_INTERFACE& SensorTable();

// A pipeline over `device`, attached on construction unless told otherwise and
// detached on destruction if it still has a context.
class TestPipeline {
  public:
    explicit TestPipeline(HANDLE device, const WINBIO_ENGINE_INTERFACE* engine = nullptr,
                          bool attach = true);
    ~TestPipeline();
    TestPipeline(const TestPipeline&) = delete;
    TestPipeline& operator=(const TestPipeline&) = delete;

    PWINBIO_PIPELINE get() { return &m_pipeline; }
    PWINBIO_PIPELINE operator->() { return &m_pipeline; }
    const WINBIO_SENSOR_INTERFACE& table() const { return SensorTable(); }

  private:
    WINBIO_PIPELINE m_pipeline{};
};
