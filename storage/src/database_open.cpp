// OpenDatabase: remembers the path, reads file and chip and brings them in step.
#include "chip_table.h"
#include "database_file.h"
#include "database_log.h"
#include "database_path_length.h"
#include "path_checks.h"
#include "reconcile.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

constexpr const char* kFn = "StorageAdapterOpenDatabase";

HRESULT Open(PWINBIO_PIPELINE Pipeline, LPCWSTR FilePath) {
    if (const HRESULT hr = CheckDatabaseFolder(FilePath, kFn); FAILED(hr)) {
        return hr;
    }
    // Every save of such a database would fail: it is not taken on.
    if (const HRESULT hr = CheckDatabasePathLength(FilePath, kFn, WINBIO_E_DATABASE_CANT_OPEN);
        FAILED(hr)) {
        return hr;
    }
    WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    context->m_FilePath = FilePath;
    if (!IsPathPresent(FilePath)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "File not Exited.");
        return WINBIO_E_DATABASE_CANT_FIND;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "File Exited.");
    if (!ReadChipTable(Pipeline->SensorHandle, *context, ZeroFirst::Yes)) {
        // Without the chip's table nothing can be reconciled: both stay as they are.
        QLOG(LOG_LEVEL_TRACE, kFn, "not support GetFwTemplate IoControl. LastErr: %d",
             static_cast<int>(GetLastError()));
        return S_OK;
    }
    if (!LoadDatabase(*context)) {
        QLOG(LOG_LEVEL_ERROR, kFn, "Read File: %S Failed.", context->m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    const HRESULT hr = Reconcile(Pipeline->SensorHandle, *context, kFn);
    if (FAILED(hr)) {
        return hr;
    }
    if (!SaveDatabase(*context)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Open File: %S Failed.", context->m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    return S_OK;
}

}  // namespace

HRESULT StorageAdapterOpenDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId,
                                   LPCWSTR FilePath, LPCWSTR ConnectString) {
    STORAGE_LOG_ENTRY(kFn);
    if (Pipeline == nullptr || DatabaseId == nullptr || FilePath == nullptr ||
        ConnectString == nullptr) {
        return E_POINTER;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "FilePath: %S", FilePath);
    LogGuidFields(kFn, "DatabaseId", *DatabaseId);
    const HRESULT hr = Open(Pipeline, FilePath);
    if (SUCCEEDED(hr)) {
        // The service creates a database once and opens it ever after: the id
        // it opened with is the one EraseDatabase accepts.
        Pipeline->StorageContext->m_DatabaseId = *DatabaseId;
    }
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}
