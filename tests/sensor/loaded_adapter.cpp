/*
 * Loads the adapter library once per process and builds test pipelines on the table its export
 * returns. The first SensorTable() call, often made by a TestPipeline constructor, runs
 * LoadTable(). A failed load, query or Attach prints a message and aborts the whole test process.
 */
#include "loaded_adapter.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

const char* SensorAdapterPath() {
    return QOR_SENSOR_ADAPTER_PATH;
}

namespace {

const WINBIO_SENSOR_INTERFACE* LoadTable() {
    // The handle is never closed, so the table and its functions stay mapped until the process
    // ends.
    void* library = dlopen(SensorAdapterPath(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", SensorAdapterPath(), dlerror());
        std::abort();
    }
    auto query = reinterpret_cast<PWBIO_QUERY_SENSOR_INTERFACE_FN>(
        dlsym(library, "WbioQuerySensorInterface"));
    PWINBIO_SENSOR_INTERFACE table = nullptr;
    if (query == nullptr || query(&table) != S_OK || table == nullptr) {
        std::fprintf(stderr, "no sensor interface in %s\n", SensorAdapterPath());
        std::abort();
    }
    return table;
}

}  // namespace

const WINBIO_SENSOR_INTERFACE& SensorTable() {
    static const WINBIO_SENSOR_INTERFACE* table = LoadTable();
    return *table;
}

TestPipeline::TestPipeline(HANDLE device, const WINBIO_ENGINE_INTERFACE* engine, bool attach) {
    m_pipeline.SensorHandle = device;
    m_pipeline.SensorInterface = &SensorTable();
    m_pipeline.EngineInterface = engine;
    if (attach && SensorTable().Attach(&m_pipeline) != S_OK) {
        std::fprintf(stderr, "Attach failed\n");
        std::abort();
    }
}

TestPipeline::~TestPipeline() {
    // A test may have detached already, or never attached; both leave the context null.
    if (m_pipeline.SensorContext != nullptr) {
        SensorTable().Detach(&m_pipeline);
    }
}
