/*
 * Turns a library path into an owned adapter whose interface table has passed the check. Load goes
 * through file, library, export, query and table check in that order, and each failure after the
 * library is open closes it again before returning null. On success the object takes over the
 * handle, and its destructor unloads the library. The table comes from that library, so pointers
 * from the typed getters must not be used once the object is gone.
 */
#include "host/adapter_library.h"

#include <cstdio>

#include "host/interface_check.h"
#include "shared_library.h"

namespace qorhost {
namespace {

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// The cast to unsigned prints a negative HRESULT as eight hex digits, for example E_POINTER as
// 0x80004003. That is ten characters and a terminator, which fit the 16-byte buffer.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(hr));
    return text;
}

// Calls the kind's export with the signature that kind has.
HRESULT Query(AdapterKind kind, void* symbol, const void** table) {
    switch (kind) {
        case AdapterKind::Sensor: {
            // Each case receives the table in a pointer of its own type, then widens it to the
            // untyped result. It starts as null, so an export that succeeds without setting it can
            // be told apart by the caller.
            PWINBIO_SENSOR_INTERFACE out = nullptr;
            const HRESULT hr = reinterpret_cast<PWBIO_QUERY_SENSOR_INTERFACE_FN>(symbol)(&out);
            *table = out;
            return hr;
        }
        case AdapterKind::Engine: {
            PWINBIO_ENGINE_INTERFACE out = nullptr;
            const HRESULT hr = reinterpret_cast<PWBIO_QUERY_ENGINE_INTERFACE_FN>(symbol)(&out);
            *table = out;
            return hr;
        }
        case AdapterKind::Storage: {
            PWINBIO_STORAGE_INTERFACE out = nullptr;
            const HRESULT hr = reinterpret_cast<PWBIO_QUERY_STORAGE_INTERFACE_FN>(symbol)(&out);
            *table = out;
            return hr;
        }
    }
    // Reached only for a value outside the enum; Load then reports it as QueryFailed.
    return E_UNEXPECTED;
}

void Report(LoadError* error, LoadFailure failure, std::string message) {
    if (error != nullptr) {
        *error = {failure, std::move(message)};
    }
}

}  // namespace

std::unique_ptr<AdapterLibrary> AdapterLibrary::Load(AdapterKind kind, const std::string& path,
                                                     LoadError* error) {
    const AdapterKindInfo& info = InfoOf(kind);
    const std::string what = std::string("the ") + info.name + " adapter " + Quoted(path);

    // Testing for the file first keeps a wrong path (MissingFile) distinct from a file the loader
    // refuses (NotALibrary).
    if (path.empty() || !detail::FileExists(path)) {
        Report(
            error, LoadFailure::MissingFile,
            std::string("cannot load the ") + info.name + " adapter: no file at " + Quoted(path));
        return nullptr;
    }
    std::string reason;
    void* handle = detail::OpenSharedLibrary(path, &reason);
    if (handle == nullptr) {
        Report(error, LoadFailure::NotALibrary, "cannot load " + what + ": " + reason);
        return nullptr;
    }
    void* symbol = detail::FindExport(handle, info.exportName);
    if (symbol == nullptr) {
        detail::CloseSharedLibrary(handle);
        Report(error, LoadFailure::MissingExport, what + " does not export " + info.exportName);
        return nullptr;
    }
    const void* table = nullptr;
    const HRESULT hr = Query(kind, symbol, &table);
    // Success alone is not enough: a null table is refused too, before the check below reads
    // through it.
    if (FAILED(hr) || table == nullptr) {
        detail::CloseSharedLibrary(handle);
        Report(error, LoadFailure::QueryFailed,
               std::string(info.exportName) + " of " + what +
                   (FAILED(hr) ? " failed with " + Hex(hr) : " handed out no table"));
        return nullptr;
    }
    // The check's message names no library, so the kind and path are put in front of it here,
    // while its failure code passes through unchanged.
    if (LoadError refused = CheckInterfaceTable(kind, table)) {
        detail::CloseSharedLibrary(handle);
        Report(error, refused.failure, what + " has a wrong interface table: " + refused.message);
        return nullptr;
    }
    if (error != nullptr) {
        *error = {};
    }
    return std::unique_ptr<AdapterLibrary>(new AdapterLibrary(kind, path, handle, table));
}

AdapterLibrary::AdapterLibrary(AdapterKind kind, std::string path, void* handle, const void* table)
    : m_kind(kind), m_path(std::move(path)), m_handle(handle), m_table(table) {}

AdapterLibrary::~AdapterLibrary() {
    detail::CloseSharedLibrary(m_handle);
}

// The stored table pointer is untyped, so the kind decides whether the cast is valid. Asking for
// another kind's table gives null.
const WINBIO_SENSOR_INTERFACE* AdapterLibrary::SensorInterface() const {
    return m_kind == AdapterKind::Sensor ? static_cast<const WINBIO_SENSOR_INTERFACE*>(m_table)
                                         : nullptr;
}

const WINBIO_ENGINE_INTERFACE* AdapterLibrary::EngineInterface() const {
    return m_kind == AdapterKind::Engine ? static_cast<const WINBIO_ENGINE_INTERFACE*>(m_table)
                                         : nullptr;
}

const WINBIO_STORAGE_INTERFACE* AdapterLibrary::StorageInterface() const {
    return m_kind == AdapterKind::Storage ? static_cast<const WINBIO_STORAGE_INTERFACE*>(m_table)
                                          : nullptr;
}

}  // namespace qorhost
