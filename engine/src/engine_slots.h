// The engine adapter's slots, in interface-table order. Each takes the pipeline
// first and returns an HRESULT; the table reaches them through SlotGuard.
#pragma once

#include "wbf.h"

// Lifecycle (lifecycle.cpp).
HRESULT EngineAdapterAttach(PWINBIO_PIPELINE Pipeline);
// Ends what Attach set up in Pipeline->EngineContext. The enrollment nonce and the authentication
// value are handed out as pointers into that context, so a caller must be done with both before
// the context is freed here.
HRESULT EngineAdapterDetach(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterClearContext(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterPipelineInit(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterActivate(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterDeactivate(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterRefreshCache(PWINBIO_PIPELINE Pipeline);

// Queries (queries.cpp).
HRESULT EngineAdapterQueryPreferredFormat(PWINBIO_PIPELINE Pipeline,
                                          PWINBIO_REGISTERED_FORMAT StandardFormat,
                                          PWINBIO_UUID VendorFormat);
HRESULT EngineAdapterQueryIndexVectorSize(PWINBIO_PIPELINE Pipeline, PSIZE_T IndexElementCount);
HRESULT EngineAdapterQuerySampleHint(PWINBIO_PIPELINE Pipeline, PSIZE_T SampleHint);
HRESULT EngineAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline,
                                       PWINBIO_EXTENDED_ENGINE_INFO EngineInfo,
                                       SIZE_T EngineInfoSize);

// Sample acceptance (sample_acceptance.cpp).
HRESULT EngineAdapterAcceptSampleData(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR SampleBuffer,
                                      SIZE_T SampleSize, WINBIO_BIR_PURPOSE Purpose,
                                      PWINBIO_REJECT_DETAIL RejectDetail);

// Verify and identify (verify.cpp, identify.cpp, identify_authenticated.cpp).
HRESULT EngineAdapterVerifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Match,
                                      PUCHAR* PayloadBlob, PSIZE_T PayloadBlobSize,
                                      PUCHAR* HashValue, PSIZE_T HashSize,
                                      PWINBIO_REJECT_DETAIL RejectDetail);
// Needs all eight pointers, or returns E_POINTER before writing anything. Once they are checked,
// every output is cleared first, so a missing context or a failed match leaves a zeroed Identity
// and no payload or hash. PayloadBlob and HashValue stay null on a match too, since this slot
// yields only an account SID and a sub-factor.
HRESULT EngineAdapterIdentifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                        PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR* PayloadBlob,
                                        PSIZE_T PayloadBlobSize, PUCHAR* HashValue,
                                        PSIZE_T HashSize, PWINBIO_REJECT_DETAIL RejectDetail);
// Takes a nonce of up to 32 bytes; a longer one gives E_INVALIDARG. Authentication receives a
// pointer into the engine context rather than a buffer of its own, so the caller must not free it,
// and the next authenticated identify overwrites it. With a null pointer argument or no context
// the outputs are left untouched, unlike every later failure, which leaves 32 zero bytes behind
// the pointer.
HRESULT EngineAdapterIdentifyFeatureSetAuthenticated(PWINBIO_PIPELINE Pipeline, PUCHAR Nonce,
                                                     SIZE_T NonceSize, PWINBIO_IDENTITY Identity,
                                                     PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                                     PWINBIO_REJECT_DETAIL RejectDetail,
                                                     PUCHAR* Authentication,
                                                     PSIZE_T AuthenticationSize);

// Enrollment (enrollment_open.cpp, enrollment_progress.cpp, commit.cpp).
HRESULT EngineAdapterCreateEnrollment(PWINBIO_PIPELINE Pipeline);
// Runs before CreateEnrollment, not instead of it: this call begins the enrollment on the chip and
// returns the nonce, and CreateEnrollment then marks it open. Nonce points at the 32 bytes of
// m_EnrollNonce in the context, which the caller does not own and the next authenticated begin
// clears. Its result is stored, and a failure makes CreateEnrollment fail with the same HRESULT.
HRESULT EngineAdapterCreateEnrollmentAuthenticated(PWINBIO_PIPELINE Pipeline, PUCHAR* Nonce,
                                                   PSIZE_T NonceSize);
// Counts one sample and returns WINBIO_I_MORE_DATA while more are needed, S_OK at the last.
// WINBIO_I_MORE_DATA is a success code, so SUCCEEDED() is true for both and a caller must compare
// the value itself.
HRESULT EngineAdapterUpdateEnrollment(PWINBIO_PIPELINE Pipeline,
                                      PWINBIO_REJECT_DETAIL RejectDetail);
// Tells only whether an enrollment is open, and leaves the sample count as it is, so it can be
// called between updates at no cost to the progress.
HRESULT EngineAdapterGetEnrollmentStatus(PWINBIO_PIPELINE Pipeline,
                                         PWINBIO_REJECT_DETAIL RejectDetail);
HRESULT EngineAdapterCheckForDuplicate(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                       PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Duplicate);
// The duplicate scan behind a commit, TableHoldsDuplicate, relies on the caller to bound an
// account SID's Size to 1..32. A Size of 0 or 33 matches no entry there, so an unchecked size
// would look like "no duplicate" rather than like an error.
HRESULT EngineAdapterCommitEnrollment(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR PayloadBlob,
                                      SIZE_T PayloadBlobSize);
// Succeeds for any non-null pipeline, even one without a context or an open enrollment, because it
// reads neither.
HRESULT EngineAdapterDiscardEnrollment(PWINBIO_PIPELINE Pipeline);
// Parameters->Size must cover at least the structure this engine was built with; a larger one is
// accepted. The values are checked and logged but not kept, so they do not alter a later
// enrollment.
HRESULT EngineAdapterSetEnrollmentParameters(PWINBIO_PIPELINE Pipeline,
                                             PWINBIO_EXTENDED_ENROLLMENT_PARAMETERS Parameters);
// The size comes as an argument here, not from a field of the structure. No open enrollment is
// needed: a context is enough for S_OK.
HRESULT EngineAdapterQueryExtendedEnrollmentStatus(
    PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENROLLMENT_STATUS EnrollmentStatus,
    SIZE_T EnrollmentStatusSize);

// Control units and power (control_unit.cpp).
HRESULT EngineAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                 SIZE_T SendBufferSize, PUCHAR ReceiveBuffer,
                                 SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                                 PULONG OperationStatus);
HRESULT EngineAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode,
                                           PUCHAR SendBuffer, SIZE_T SendBufferSize,
                                           PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                           PSIZE_T ReceiveDataSize, PULONG OperationStatus);
HRESULT EngineAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType);

// Not supported: entry line, E_NOTIMPL (not_implemented.cpp).
HRESULT EngineAdapterQueryHashAlgorithms(PWINBIO_PIPELINE Pipeline, PSIZE_T AlgorithmCount,
                                         PSIZE_T AlgorithmBufferSize, PUCHAR* AlgorithmBuffer);
// An unsupported slot still has its entry in the interface table, so a caller gets E_NOTIMPL back
// instead of finding a null function pointer.
HRESULT EngineAdapterSetHashAlgorithm(PWINBIO_PIPELINE Pipeline, SIZE_T AlgorithmBufferSize,
                                      PUCHAR AlgorithmBuffer);
HRESULT EngineAdapterExportEngineData(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_DATA_FLAGS Flags,
                                      PWINBIO_BIR* SampleBuffer, PSIZE_T SampleSize);
HRESULT EngineAdapterGetEnrollmentHash(PWINBIO_PIPELINE Pipeline, PUCHAR* HashValue,
                                       PSIZE_T HashSize);
HRESULT EngineAdapterReserved_1(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity);
HRESULT EngineAdapterIdentifyAll(PWINBIO_PIPELINE Pipeline, PSIZE_T PresenceCount,
                                 PVOID* PresenceArray);
HRESULT EngineAdapterSetEnrollmentSelector(PWINBIO_PIPELINE Pipeline, ULONGLONG SelectorValue);
HRESULT EngineAdapterSelectCalibrationFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID FormatArray,
                                             SIZE_T FormatCount, PWINBIO_UUID SelectedFormat,
                                             PSIZE_T MaxBufferSize);
HRESULT EngineAdapterQueryCalibrationData(PWINBIO_PIPELINE Pipeline,
                                          PBOOLEAN DiscardAndRepeatCapture,
                                          PUCHAR CalibrationBuffer, PSIZE_T CalibrationBufferSize,
                                          SIZE_T MaxBufferSize);
HRESULT EngineAdapterSetAccountPolicy(PWINBIO_PIPELINE Pipeline, PVOID PolicyItemArray,
                                      SIZE_T PolicyItemCount);
HRESULT EngineAdapterCreateKey(PWINBIO_PIPELINE Pipeline, const UCHAR* Key, SIZE_T KeySize,
                               PUCHAR KeyIdentifier, SIZE_T KeyIdentifierSize, PSIZE_T ResultSize);
HRESULT EngineAdapterIdentifyFeatureSetSecure(PWINBIO_PIPELINE Pipeline, const UCHAR* Nonce,
                                              SIZE_T NonceSize, const UCHAR* KeyIdentifier,
                                              SIZE_T KeyIdentifierSize, PWINBIO_IDENTITY Identity,
                                              PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                              PWINBIO_REJECT_DETAIL RejectDetail,
                                              PUCHAR* Authorization, PSIZE_T AuthorizationSize);
HRESULT EngineAdapterAcceptPrivateSensorTypeInfo(PWINBIO_PIPELINE Pipeline,
                                                 const UCHAR* TypeInfoBufferAddress,
                                                 SIZE_T TypeInfoBufferSize);
