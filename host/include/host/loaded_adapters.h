// The three adapter libraries of one biometric unit, loaded together.
#pragma once

#include <memory>
#include <string>

#include "host/adapter_library.h"
#include "host/pipeline.h"

namespace qorhost {

// Where each library is; an empty path leaves that adapter out.
struct AdapterPaths {
    std::string sensor;
    std::string engine;
    std::string storage;
};

// This project's three libraries in `directory` (the build's lib folder).
AdapterPaths DefaultAdapterPaths(const std::string& directory);

struct LoadedAdapters {
    std::unique_ptr<AdapterLibrary> sensor;
    std::unique_ptr<AdapterLibrary> engine;
    std::unique_ptr<AdapterLibrary> storage;

    // The loaded tables (null for adapters left out).
    AdapterTables Tables() const;
};

// Loads every library whose path is given, sensor first. Stops at the first
// failure, which it returns; libraries loaded before it are unloaded again.
LoadError LoadAdapters(const AdapterPaths& paths, LoadedAdapters* out);

}  // namespace qorhost
