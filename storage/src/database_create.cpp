// CreateDatabase: a new file of free slots, and this host's templates gone
// from the chip.
#include <cstring>

#include "chip_table.h"
#include "database_file.h"
#include "database_log.h"
#include "database_path_length.h"
#include "path_checks.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

constexpr const char* kFn = "StorageAdapterCreateDatabase";

HRESULT Create(PWINBIO_PIPELINE Pipeline, const WINBIO_UUID& databaseId, const WINBIO_UUID& format,
               LPCWSTR FilePath, SIZE_T IndexElementCount) {
    if (const HRESULT hr = CheckDatabaseFolder(FilePath, kFn); FAILED(hr)) {
        return hr;
    }
    if (const HRESULT hr = CheckDatabasePathLength(FilePath, kFn, WINBIO_E_DATABASE_CANT_CREATE);
        FAILED(hr)) {
        return hr;
    }
    WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr || Pipeline->StorageHandle != INVALID_HANDLE_VALUE) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // Kept even when the file turns out to be there already.
    context->m_IndexElementCount = static_cast<ULONG>(IndexElementCount);
    context->m_DataFormat = format;
    context->m_DatabaseId = databaseId;
    if (IsPathPresent(FilePath)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "File Exited.");
        return WINBIO_E_DATABASE_ALREADY_EXISTS;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "File not exited. goto create.");
    if (context->m_DatabaseSize != 0) {
        std::memset(context->m_Database, 0, context->m_DatabaseSize);
    }
    // Never over a file that appeared meanwhile; on failure no file is left.
    if (!WriteDatabaseFile(FilePath, context->m_Database, context->m_DatabaseSize,
                           Replace::Never)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Open File: %S Failed.", FilePath);
        return WINBIO_E_DATABASE_CANT_CREATE;
    }
    // The service opens no database CreateDatabase made: it is left open here.
    context->m_FilePath = FilePath;
    return DeleteHostTemplates(Pipeline->SensorHandle, *context, kFn, "delete", ZeroFirst::Yes);
}

}  // namespace

HRESULT StorageAdapterCreateDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId,
                                     WINBIO_BIOMETRIC_TYPE Factor, PWINBIO_UUID Format,
                                     LPCWSTR FilePath, LPCWSTR ConnectString,
                                     SIZE_T IndexElementCount, SIZE_T InitialSize) {
    STORAGE_LOG_ENTRY(kFn);
    // Checked before the log lines below, which already dereference DatabaseId and Format.
    // ConnectString must be given too, although its content is not used.
    if (Pipeline == nullptr || DatabaseId == nullptr || Format == nullptr || FilePath == nullptr ||
        ConnectString == nullptr) {
        return E_POINTER;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "FilePath: %S", FilePath);
    QLOG(LOG_LEVEL_TRACE, kFn, "Factor: %#x InitialSize: %#x IndexElementCount:%#x",
         static_cast<unsigned>(Factor), static_cast<unsigned>(InitialSize),
         static_cast<unsigned>(IndexElementCount));
    LogGuidFields(kFn, "DatabaseId", *DatabaseId);
    LogGuidFields(kFn, "Format", *Format);
    const HRESULT hr = Create(Pipeline, *DatabaseId, *Format, FilePath, IndexElementCount);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}
