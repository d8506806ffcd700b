// The slots this adapter does not support: the entry line, then E_NOTIMPL.
#include "storage_log.h"
#include "storage_slots.h"

// The parameters are unnamed because none is read: a null pipeline gets the same answer as a valid
// one.
HRESULT StorageAdapterReserved1(PWINBIO_PIPELINE, PWINBIO_IDENTITY, PULONGLONG, PULONGLONG) {
    STORAGE_LOG_ENTRY("StorageAdapterReserved1");
    return E_NOTIMPL;
}

HRESULT StorageAdapterReserved2(PWINBIO_PIPELINE, PWINBIO_IDENTITY) {
    STORAGE_LOG_ENTRY("StorageAdapterReserved2");
    return E_NOTIMPL;
}

// Nothing is kept for a later commit, which is refused in the same way. Callers have to change a
// record by other slots.
HRESULT StorageAdapterUpdateRecordBegin(PWINBIO_PIPELINE, PWINBIO_IDENTITY,
                                        WINBIO_BIOMETRIC_SUBTYPE, PWINBIO_STORAGE_RECORD) {
    STORAGE_LOG_ENTRY("StorageAdapterUpdateRecordBegin");
    return E_NOTIMPL;
}

HRESULT StorageAdapterUpdateRecordCommit(PWINBIO_PIPELINE, PWINBIO_STORAGE_RECORD) {
    STORAGE_LOG_ENTRY("StorageAdapterUpdateRecordCommit");
    return E_NOTIMPL;
}
