// Slots this match-on-chip engine does not support: each logs its entry line
// and returns E_NOTIMPL without touching its arguments.

#include "engine_log.h"
#include "engine_slots.h"

// Expands to two statements, the second a return without its semicolon, which the line using the
// macro supplies. It therefore has to be the whole body of a function and cannot follow an
// unbraced `if`, which would guard only the log line.
#define ENGINE_NOT_IMPLEMENTED(name) \
    ENGINE_LOG_ENTRY(name);          \
    return E_NOTIMPL

// The parameters have no names because nothing reads them. The output sizes and the pointer keep
// whatever the caller had in them, so only the HRESULT tells that there is no answer.
HRESULT EngineAdapterQueryHashAlgorithms(PWINBIO_PIPELINE, PSIZE_T, PSIZE_T, PUCHAR*) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterQueryHashAlgorithms");
}

HRESULT EngineAdapterSetHashAlgorithm(PWINBIO_PIPELINE, SIZE_T, PUCHAR) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterSetHashAlgorithm");
}

HRESULT EngineAdapterExportEngineData(PWINBIO_PIPELINE, WINBIO_BIR_DATA_FLAGS, PWINBIO_BIR*,
                                      PSIZE_T) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterExportEngineData");
}

HRESULT EngineAdapterGetEnrollmentHash(PWINBIO_PIPELINE, PUCHAR*, PSIZE_T) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterGetEnrollmentHash");
}

// Even a null pipeline gets E_NOTIMPL here, not E_POINTER, because no argument is checked.
HRESULT EngineAdapterReserved_1(PWINBIO_PIPELINE, PWINBIO_IDENTITY) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterReserved_1");
}

HRESULT EngineAdapterIdentifyAll(PWINBIO_PIPELINE, PSIZE_T, PVOID*) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterIdentifyAll");
}

HRESULT EngineAdapterSetEnrollmentSelector(PWINBIO_PIPELINE, ULONGLONG) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterSetEnrollmentSelector");
}

HRESULT EngineAdapterSelectCalibrationFormat(PWINBIO_PIPELINE, PWINBIO_UUID, SIZE_T, PWINBIO_UUID,
                                             PSIZE_T) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterSelectCalibrationFormat");
}

HRESULT EngineAdapterQueryCalibrationData(PWINBIO_PIPELINE, PBOOLEAN, PUCHAR, PSIZE_T, SIZE_T) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterQueryCalibrationData");
}

HRESULT EngineAdapterSetAccountPolicy(PWINBIO_PIPELINE, PVOID, SIZE_T) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterSetAccountPolicy");
}

HRESULT EngineAdapterCreateKey(PWINBIO_PIPELINE, const UCHAR*, SIZE_T, PUCHAR, SIZE_T, PSIZE_T) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterCreateKey");
}

// The parameter types are part of the C++ function's identity: changing one here defines another
// overload and leaves a slot declared with the old list without a definition.
HRESULT EngineAdapterIdentifyFeatureSetSecure(PWINBIO_PIPELINE, const UCHAR*, SIZE_T, const UCHAR*,
                                              SIZE_T, PWINBIO_IDENTITY, PWINBIO_BIOMETRIC_SUBTYPE,
                                              PWINBIO_REJECT_DETAIL, PUCHAR*, PSIZE_T) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterIdentifyFeatureSetSecure");
}

HRESULT EngineAdapterAcceptPrivateSensorTypeInfo(PWINBIO_PIPELINE, const UCHAR*, SIZE_T) {
    ENGINE_NOT_IMPLEMENTED("EngineAdapterAcceptPrivateSensorTypeInfo");
}
