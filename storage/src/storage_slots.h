// The storage adapter's slots, in interface-table order. Each takes the pipeline
// first and returns an HRESULT; the table reaches them through Guarded.
#pragma once

#include "wbf.h"

// Lifecycle (lifecycle.cpp).
HRESULT StorageAdapterAttach(PWINBIO_PIPELINE Pipeline);
// StorageAdapterActivate and StorageAdapterDeactivate refuse a pipeline whose StorageContext is
// null, so once the context is gone both answer WINBIO_E_INVALID_DEVICE_STATE.
HRESULT StorageAdapterDetach(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterClearContext(PWINBIO_PIPELINE Pipeline);

// Database create, open, erase and close (database_*.cpp).
HRESULT StorageAdapterCreateDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId,
                                     WINBIO_BIOMETRIC_TYPE Factor, PWINBIO_UUID Format,
                                     LPCWSTR FilePath, LPCWSTR ConnectString,
                                     SIZE_T IndexElementCount, SIZE_T InitialSize);
HRESULT StorageAdapterEraseDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId,
                                    LPCWSTR FilePath, LPCWSTR ConnectString);
HRESULT StorageAdapterOpenDatabase(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId,
                                   LPCWSTR FilePath, LPCWSTR ConnectString);
HRESULT StorageAdapterCloseDatabase(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterGetDataFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID FormatId,
                                    PWINBIO_VERSION Version);
HRESULT StorageAdapterGetDatabaseSize(PWINBIO_PIPELINE Pipeline, PSIZE_T AvailableRecordCount,
                                      PSIZE_T TotalRecordCount);

// Records (record_add.cpp, record_delete.cpp).
HRESULT StorageAdapterAddRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents);
HRESULT StorageAdapterDeleteRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                   WINBIO_BIOMETRIC_SUBTYPE SubFactor);

// Queries and the record cursor (query_*.cpp, record_cursor.cpp).
HRESULT StorageAdapterQueryBySubject(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                     WINBIO_BIOMETRIC_SUBTYPE SubFactor);
// IndexVector is a plain pointer in spite of its brackets, so its length travels separately in
// IndexElementCount and the two must agree.
HRESULT StorageAdapterQueryByContent(PWINBIO_PIPELINE Pipeline, WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                     ULONG IndexVector[], SIZE_T IndexElementCount);
HRESULT StorageAdapterGetRecordCount(PWINBIO_PIPELINE Pipeline, PSIZE_T RecordCount);
// StorageAdapterActivate puts the context's record index back to 0, while StorageAdapterDeactivate
// leaves it where it was.
HRESULT StorageAdapterFirstRecord(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterNextRecord(PWINBIO_PIPELINE Pipeline);
HRESULT StorageAdapterGetCurrentRecord(PWINBIO_PIPELINE Pipeline,
                                       PWINBIO_STORAGE_RECORD RecordContents);

// Control unit, power, activation and the unsupported slots (unit_slots.cpp,
// not_implemented.cpp).
HRESULT StorageAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                  SIZE_T SendBufferSize, PUCHAR ReceiveBuffer,
                                  SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                                  PULONG OperationStatus);
// Refuses the request with E_NOTIMPL whatever the pipeline holds, yet still zeroes the two output
// counts the caller passed, so neither keeps an old value.
HRESULT StorageAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode,
                                            PUCHAR SendBuffer, SIZE_T SendBufferSize,
                                            PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                            PSIZE_T ReceiveDataSize, PULONG OperationStatus);
// A null pipeline gives E_POINTER before the event type is looked at; after that an unknown type
// gives E_INVALIDARG. The storage context is not read, so a pipeline without one is accepted.
HRESULT StorageAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType);
// Sets nothing up: a non-null pipeline is enough for S_OK, with or without a storage context.
HRESULT StorageAdapterPipelineInit(PWINBIO_PIPELINE Pipeline);
// Releases nothing. The storage context and its result set are the same after the call as before
// it.
HRESULT StorageAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline);
// Needs a storage context and resets more than StorageAdapterDeactivate does: the query state, the
// account SID, the database id and the data format all go, so a later reader finds the last two
// zeroed until something sets them again.
HRESULT StorageAdapterActivate(PWINBIO_PIPELINE Pipeline);
// Has the same precondition as StorageAdapterActivate but keeps the database id, data format and
// query counters.
HRESULT StorageAdapterDeactivate(PWINBIO_PIPELINE Pipeline);
// Describes a fingerprint store with both capability fields 0. If the pipeline or StorageInfo is
// null the answer is E_POINTER and nothing is written.
HRESULT StorageAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline,
                                        PWINBIO_EXTENDED_STORAGE_INFO StorageInfo,
                                        SIZE_T StorageInfoSize);
// RecordsAdded reaches the log and goes no further: the result set and the record index are not
// refreshed by this notice.
HRESULT StorageAdapterNotifyDatabaseChange(PWINBIO_PIPELINE Pipeline, BOOLEAN RecordsAdded);
HRESULT StorageAdapterReserved1(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                PULONGLONG Reserved1, PULONGLONG Reserved2);
HRESULT StorageAdapterReserved2(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity);
HRESULT StorageAdapterUpdateRecordBegin(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                        WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                        PWINBIO_STORAGE_RECORD RecordContents);
HRESULT StorageAdapterUpdateRecordCommit(PWINBIO_PIPELINE Pipeline,
                                         PWINBIO_STORAGE_RECORD RecordContents);
