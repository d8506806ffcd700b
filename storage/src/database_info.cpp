// CloseDatabase, GetDataFormat and GetDatabaseSize.
#include "database_file.h"
#include "database_slot.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

// A constant of the adapter: the version reported does not depend on the file or on the context.
constexpr WINBIO_VERSION kDataFormatVersion = {1, 3};

// Nothing is saved here, and the context keeps its path, image and ids. Changes to the image must
// have been written by SaveDatabase before.
HRESULT Close(PWINBIO_PIPELINE Pipeline) {
    if (Pipeline == nullptr) {
        return E_POINTER;
    }
    if (Pipeline->StorageContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // The adapter never stores a handle there; one the service left is closed.
    if (Pipeline->StorageHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(Pipeline->StorageHandle);
        // Reset so that a second close does not close the same handle twice, and because
        // CreateDatabase refuses a pipeline whose handle is not INVALID_HANDLE_VALUE.
        Pipeline->StorageHandle = INVALID_HANDLE_VALUE;
    }
    return S_OK;
}

// Reports the format that CreateDatabase put into the context; after EraseDatabase it is all zero.
// The outputs are written only when all checks have passed.
HRESULT DataFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID FormatId, PWINBIO_VERSION Version,
                   const char* function) {
    if (Pipeline == nullptr || FormatId == nullptr || Version == nullptr) {
        return E_POINTER;
    }
    const WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    *Version = kDataFormatVersion;
    *FormatId = context->m_DataFormat;
    const WINBIO_UUID& f = *FormatId;
    QLOG(LOG_LEVEL_TRACE, function, "Format:%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
         static_cast<unsigned>(f.Data1), f.Data2, f.Data3, f.Data4[0], f.Data4[1], f.Data4[2],
         f.Data4[3], f.Data4[4], f.Data4[5], f.Data4[6], f.Data4[7]);
    return S_OK;
}

// Counts from the file, not from the image in memory. Each call loads the file over the context's
// image, so changes not yet saved are lost; save them before asking for the size.
HRESULT DatabaseSize(PWINBIO_PIPELINE Pipeline, PSIZE_T AvailableRecordCount,
                     PSIZE_T TotalRecordCount, const char* function) {
    if (Pipeline == nullptr || AvailableRecordCount == nullptr || TotalRecordCount == nullptr) {
        return E_POINTER;
    }
    WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    *AvailableRecordCount = 0;
    *TotalRecordCount = 0;
    // Both counts are already 0 at this point, so a failed load leaves the caller with defined
    // values. The image is all zero then as well.
    if (!LoadDatabase(*context)) {
        QLOG(LOG_LEVEL_ERROR, function, "Read File: %S Failed.", context->m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    // Only slots whose InUse is exactly 1 count. With m_Fingers 10 and three used slots, the total
    // is 3 and 7 are available. The subtraction is unsigned and relies on the image holding no
    // more used slots than m_Fingers.
    const size_t used = DatabaseImage(context->m_Database, context->m_DatabaseSize).CountUsed();
    *TotalRecordCount = used;
    *AvailableRecordCount = context->m_Fingers - used;
    QLOG(LOG_LEVEL_TRACE, function, "AvailableRecordCount: %#x TotalRecordCount:%#x",
         static_cast<unsigned>(*AvailableRecordCount), static_cast<unsigned>(*TotalRecordCount));
    return S_OK;
}

}  // namespace

HRESULT StorageAdapterCloseDatabase(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "StorageAdapterCloseDatabase";
    STORAGE_LOG_ENTRY(kFn);
    // The null check on Pipeline sits in the helper, so E_POINTER also passes through the exit log
    // line.
    const HRESULT hr = Close(Pipeline);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT StorageAdapterGetDataFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID FormatId,
                                    PWINBIO_VERSION Version) {
    static constexpr const char* kFn = "StorageAdapterGetDataFormat";
    STORAGE_LOG_ENTRY(kFn);
    // The helper takes the function name as a parameter because each entry point in this file has
    // its own kFn for the log.
    const HRESULT hr = DataFormat(Pipeline, FormatId, Version, kFn);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT StorageAdapterGetDatabaseSize(PWINBIO_PIPELINE Pipeline, PSIZE_T AvailableRecordCount,
                                      PSIZE_T TotalRecordCount) {
    static constexpr const char* kFn = "StorageAdapterGetDatabaseSize";
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = DatabaseSize(Pipeline, AvailableRecordCount, TotalRecordCount, kFn);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}
