// The three adapters' interface tables, reached through their exports: the
// fuzz targets link the adapters' code statically and call it as the service does.
#pragma once

#include "wbf.h"

extern "C" HRESULT WINAPI WbioQuerySensorInterface(PWINBIO_SENSOR_INTERFACE* SensorInterface);
extern "C" HRESULT WINAPI WbioQueryEngineInterface(PWINBIO_ENGINE_INTERFACE* EngineInterface);
extern "C" HRESULT WINAPI WbioQueryStorageInterface(PWINBIO_STORAGE_INTERFACE* StorageInterface);

const WINBIO_SENSOR_INTERFACE& SensorTable();
const WINBIO_ENGINE_INTERFACE& EngineTable();
const WINBIO_STORAGE_INTERFACE& StorageTable();

// Deletes the log sinks every Attach of the input added, as unloading the
// adapters would: one process runs millions of inputs, and sinks kept across
// them would make every later line slower and every input look like a leak.
void ForgetLogSinks();
