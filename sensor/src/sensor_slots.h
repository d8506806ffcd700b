// The slots of the sensor adapter's interface table, in table order.
#pragma once

#include "wbf.h"

// Declares the functions that make up the sensor adapter; each takes the pipeline first and
// reports through an HRESULT. Attach has to come before the slots that need a sensor context,
// since those return WINBIO_E_INVALID_DEVICE_STATE while SensorContext is null, and Detach ends
// that period. A sample travels from StartCapture through FinishCapture to PushDataToEngine or
// ExportSensorData, which both work on the capture data kept in the context. Some slots, such as
// the calibration ones, exist only to answer E_NOTIMPL.
HRESULT WINAPI SensorAdapterAttach(PWINBIO_PIPELINE Pipeline);
HRESULT WINAPI SensorAdapterDetach(PWINBIO_PIPELINE Pipeline);
HRESULT WINAPI SensorAdapterClearContext(PWINBIO_PIPELINE Pipeline);
HRESULT WINAPI SensorAdapterQueryStatus(PWINBIO_PIPELINE Pipeline, PWINBIO_SENSOR_STATUS Status);
HRESULT WINAPI SensorAdapterReset(PWINBIO_PIPELINE Pipeline);
// Mode is checked against the valid range, but no request goes to the driver and the value is not
// remembered.
HRESULT WINAPI SensorAdapterSetMode(PWINBIO_PIPELINE Pipeline, WINBIO_SENSOR_MODE Mode);
// On and off are accepted without being stored, which is in keeping with
// SensorAdapterGetIndicatorStatus answering E_NOTIMPL.
HRESULT WINAPI SensorAdapterSetIndicatorStatus(PWINBIO_PIPELINE Pipeline,
                                               WINBIO_INDICATOR_STATUS IndicatorStatus);
HRESULT WINAPI SensorAdapterGetIndicatorStatus(PWINBIO_PIPELINE Pipeline,
                                               PWINBIO_INDICATOR_STATUS IndicatorStatus);
HRESULT WINAPI SensorAdapterStartCapture(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                         LPOVERLAPPED* Overlapped);
HRESULT WINAPI SensorAdapterFinishCapture(PWINBIO_PIPELINE Pipeline,
                                          PWINBIO_REJECT_DETAIL RejectDetail);
// The buffer is lent: the caller reads SampleSize bytes from it before the next export on this
// pipeline and never frees it.
HRESULT WINAPI SensorAdapterExportSensorData(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR* SampleBuffer,
                                             PSIZE_T SampleSize);
HRESULT WINAPI SensorAdapterCancel(PWINBIO_PIPELINE Pipeline);
// Flags has no influence on the outcome. RejectDetail must not be null even if the caller has no
// interest in it, because it is cleared before the sample is looked at.
HRESULT WINAPI SensorAdapterPushDataToEngine(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                             WINBIO_BIR_DATA_FLAGS Flags,
                                             PWINBIO_REJECT_DETAIL RejectDetail);
HRESULT WINAPI SensorAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode,
                                        PUCHAR SendBuffer, SIZE_T SendBufferSize,
                                        PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                        PSIZE_T ReceiveDataSize, PULONG OperationStatus);
HRESULT WINAPI SensorAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode,
                                                  PUCHAR SendBuffer, SIZE_T SendBufferSize,
                                                  PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                                  PSIZE_T ReceiveDataSize, PULONG OperationStatus);
// This works without a sensor context. A null pipeline gives E_POINTER whatever the event is, and
// an unknown event on a valid pipeline gives E_INVALIDARG.
HRESULT WINAPI SensorAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType);
HRESULT WINAPI SensorAdapterPipelineInit(PWINBIO_PIPELINE Pipeline);
HRESULT WINAPI SensorAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline);
HRESULT WINAPI SensorAdapterActivate(PWINBIO_PIPELINE Pipeline);
HRESULT WINAPI SensorAdapterDeactivate(PWINBIO_PIPELINE Pipeline);
// SensorInfoSize has to cover at least the fields in front of Specific; a smaller size gives
// E_INVALIDARG and nothing is written.
HRESULT WINAPI SensorAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline,
                                              PWINBIO_EXTENDED_SENSOR_INFO SensorInfo,
                                              SIZE_T SensorInfoSize);
// FormatCount is not written by this slot, so a caller must not read it after the E_NOTIMPL.
HRESULT WINAPI SensorAdapterQueryCalibrationFormats(PWINBIO_PIPELINE Pipeline,
                                                    PWINBIO_UUID FormatArray,
                                                    SIZE_T FormatArraySize, PSIZE_T FormatCount);
HRESULT WINAPI SensorAdapterSetCalibrationFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID Format);
HRESULT WINAPI SensorAdapterAcceptCalibrationData(PWINBIO_PIPELINE Pipeline,
                                                  PUCHAR CalibrationBuffer,
                                                  SIZE_T CalibrationBufferSize);
HRESULT WINAPI SensorAdapterAsyncImportRawBuffer(PWINBIO_PIPELINE Pipeline, PUCHAR RawBufferAddress,
                                                 SIZE_T RawBufferSize, PUCHAR* ResultBufferAddress,
                                                 PSIZE_T ResultBufferSize);
HRESULT WINAPI SensorAdapterAsyncImportSecureBuffer(
    PWINBIO_PIPELINE Pipeline, GUID SecureBufferIdentifier, PUCHAR MetadataBufferAddress,
    SIZE_T MetadataBufferSize, PUCHAR* ResultBufferAddress, PSIZE_T ResultBufferSize);
HRESULT WINAPI SensorAdapterQueryPrivateSensorType(PWINBIO_PIPELINE Pipeline,
                                                   PUCHAR TypeInfoBufferAddress,
                                                   SIZE_T TypeInfoBufferSize,
                                                   PSIZE_T TypeInfoDataSize);
// ConnectionParams must point to at least PayloadSize readable bytes, counted from the start of
// the structure, because that many are passed to the driver.
HRESULT WINAPI SensorAdapterConnectSecure(PWINBIO_PIPELINE Pipeline,
                                          const WINBIO_SECURE_CONNECTION_PARAMS* ConnectionParams,
                                          PWINBIO_SECURE_CONNECTION_DATA* ConnectionData);
HRESULT WINAPI SensorAdapterStartCaptureEx(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                           const VOID* Nonce, SIZE_T NonceSize, UCHAR Flags,
                                           LPOVERLAPPED* Overlapped);
// Neither wake slot touches its output, so there is no OVERLAPPED to wait on and no reason to
// read.
HRESULT WINAPI SensorAdapterStartNotifyWake(PWINBIO_PIPELINE Pipeline, LPOVERLAPPED* Overlapped);
HRESULT WINAPI SensorAdapterFinishNotifyWake(PWINBIO_PIPELINE Pipeline, WINBIO_REASON* Reason);
