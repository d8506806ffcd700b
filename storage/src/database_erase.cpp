// EraseDatabase: the file removed, this host's templates gone from the chip and
// the context's database state reset.
#include <cstring>

#include "chip_table.h"
#include "database_log.h"
#include "path_checks.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

constexpr const char* kFn = "StorageAdapterEraseDatabase";

// Gives no result: the caller finds out by testing whether the path is still present.
void RemoveFile(LPCWSTR path) {
    if (!DeleteFileW(path)) {
        // A read-only file is deleted once its attribute is cleared.
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path);
    }
}

// The file goes first, then the chip's templates, then the context's state. When the chip step
// fails, the ids are still in the context, so a repeated call passes the id check, finds no file
// and goes straight on to the templates.
HRESULT Erase(PWINBIO_PIPELINE Pipeline, const WINBIO_UUID& databaseId, LPCWSTR FilePath) {
    if (const HRESULT hr = CheckDatabaseFolder(FilePath, kFn); FAILED(hr)) {
        return hr;
    }
    WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // All 16 bytes must match the id held in the context. A mismatch returns before the file or
    // the chip is touched.
    if (std::memcmp(&databaseId, &context->m_DatabaseId, sizeof(WINBIO_UUID)) != 0) {
        QLOG(LOG_LEVEL_ERROR, kFn, "Erase DatabaseId unequal Create DababaseId.");
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    if (IsPathPresent(FilePath)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "File exited goto delete.");
        RemoveFile(FilePath);
        // A database that is still there keeps its templates and its state.
        if (IsPathPresent(FilePath)) {
            QLOG(LOG_LEVEL_ERROR, kFn, "Delete File: %S Failed.", FilePath);
            return WINBIO_E_DATABASE_CANT_ERASE;
        }
    } else {
        QLOG(LOG_LEVEL_TRACE, kFn, "File not exited, delete all template record.");
    }
    // The cached table is not cleared before the request here, but a failed read still leaves it
    // all zero.
    const HRESULT hr =
        DeleteHostTemplates(Pipeline->SensorHandle, *context, kFn, "telete", ZeroFirst::No);
    if (FAILED(hr)) {
        return hr;
    }
    // The result set and its counters belong to records that no longer exist, so they are reset
    // together with the remembered SID.
    EmptyResultSet(*context);
    context->m_RecordIndex = 0;
    context->m_QueryCount = 0;
    context->m_DeleteRecordLoop = 0;
    ForgetAccountSid(*context);
    // Cleared last, after every step that can fail. From here on, an erase with the old non-zero
    // id ends in WINBIO_E_DATABASE_CORRUPTED.
    context->m_DatabaseId = WINBIO_UUID{};
    context->m_DataFormat = WINBIO_UUID{};
    return S_OK;
}

}  // namespace

HRESULT StorageAdapterEraseDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId,
                                    LPCWSTR FilePath, LPCWSTR ConnectString) {
    STORAGE_LOG_ENTRY(kFn);
    if (Pipeline == nullptr || DatabaseId == nullptr || FilePath == nullptr ||
        ConnectString == nullptr) {
        return E_POINTER;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "FilePath: %S", FilePath);
    LogGuidFields(kFn, "DatabaseId", *DatabaseId);
    const HRESULT hr = Erase(Pipeline, *DatabaseId, FilePath);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}
