// An adapter library loaded as the biometric service loads it: dlopen by path,
// the kind's single export called once, its interface table checked. The library
// stays loaded, and the table valid, for the life of the object.
#pragma once

#include <memory>
#include <string>

#include "host/adapter_kind.h"
#include "host/load_error.h"
#include "wbf.h"

namespace qorhost {

class AdapterLibrary {
  public:
    // Loads the library at `path` (RTLD_NOW | RTLD_LOCAL) and checks its table.
    // On failure returns null and fills `error` (which may be null) with a message
    // that names the library, such as
    //   "cannot load the sensor adapter: no file at '/x/QorSensorAdapter.so'".
    static std::unique_ptr<AdapterLibrary> Load(AdapterKind kind, const std::string& path,
                                                LoadError* error);

    ~AdapterLibrary();
    AdapterLibrary(const AdapterLibrary&) = delete;
    AdapterLibrary& operator=(const AdapterLibrary&) = delete;

    AdapterKind Kind() const { return m_kind; }
    const std::string& Path() const { return m_path; }

    // The checked table; null when the library is of another kind.
    const WINBIO_SENSOR_INTERFACE* SensorInterface() const;
    const WINBIO_ENGINE_INTERFACE* EngineInterface() const;
    const WINBIO_STORAGE_INTERFACE* StorageInterface() const;

  private:
    AdapterLibrary(AdapterKind kind, std::string path, void* handle, const void* table);

    AdapterKind m_kind;
    std::string m_path;
    void* m_handle;
    const void* m_table;
};

}  // namespace qorhost
