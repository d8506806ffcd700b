/*
 * Builds the adapter paths, loads the libraries and collects their interface tables. LoadAdapters
 * works on a local set and moves it to the caller at the end, so a failure leaves *out untouched
 * and releases what was loaded before it.
 */
#include "host/loaded_adapters.h"

namespace qorhost {

AdapterPaths DefaultAdapterPaths(const std::string& directory) {
    // "lib" becomes "lib/" and "lib/" stays as it is; an empty directory adds no slash, which
    // would otherwise point at the root.
    const std::string folder =
        directory.empty() || directory.back() == '/' ? directory : directory + "/";
    return {folder + InfoOf(AdapterKind::Sensor).libraryFile,
            folder + InfoOf(AdapterKind::Engine).libraryFile,
            folder + InfoOf(AdapterKind::Storage).libraryFile};
}

AdapterTables LoadedAdapters::Tables() const {
    AdapterTables tables;
    tables.sensor = sensor ? sensor->SensorInterface() : nullptr;
    tables.engine = engine ? engine->EngineInterface() : nullptr;
    tables.storage = storage ? storage->StorageInterface() : nullptr;
    return tables;
}

LoadError LoadAdapters(const AdapterPaths& paths, LoadedAdapters* out) {
    LoadedAdapters loaded;
    LoadError error;
    const struct {
        AdapterKind kind;
        const std::string& path;
        std::unique_ptr<AdapterLibrary>& slot;
    } steps[] = {{AdapterKind::Sensor, paths.sensor, loaded.sensor},
                 {AdapterKind::Engine, paths.engine, loaded.engine},
                 {AdapterKind::Storage, paths.storage, loaded.storage}};
    for (const auto& step : steps) {
        // An empty path skips that adapter, and Tables then gives null for it.
        if (step.path.empty()) {
            continue;
        }
        step.slot = AdapterLibrary::Load(step.kind, step.path, &error);
        if (!step.slot) {
            return error;
        }
    }
    *out = std::move(loaded);
    return {};
}

}  // namespace qorhost
