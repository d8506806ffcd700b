// Windows Biometric Framework types, codes and adapter interface tables, as the
// adapters of this reader use them. Written for this project from the
// published layouts (Windows x64); every size and offset the adapters depend
// on is checked at compile time at the end of this file.
#pragma once

#include "win32.h"

#ifdef __cplusplus
#include <cstddef>
// C++ and C spell the compile-time assertion differently; this name lets the layout checks at the
// end serve both languages.
#define WBF_STATIC_ASSERT static_assert
#else
#include <stddef.h>
#define WBF_STATIC_ASSERT _Static_assert
#endif

// Fixed wide text inside framework structures is two bytes a character.
#ifdef __cplusplus
typedef char16_t WBF_WCHAR;
#else
// In C, char16_t is a library typedef and not a keyword, so a plain 16-bit integer takes its
// place. Both branches must stay two bytes wide: wchar_t is four on Linux and would double the
// strings in WINBIO_SENSOR_ATTRIBUTES.
typedef uint16_t WBF_WCHAR;
#endif

// ---------------------------------------------------------------------------
// Scalar types
typedef ULONG WINBIO_BIOMETRIC_TYPE;
typedef UCHAR WINBIO_BIOMETRIC_SUBTYPE, *PWINBIO_BIOMETRIC_SUBTYPE;
typedef UCHAR WINBIO_BIR_PURPOSE;
typedef UCHAR WINBIO_BIR_DATA_FLAGS;
typedef ULONG WINBIO_REJECT_DETAIL, *PWINBIO_REJECT_DETAIL;
typedef ULONG WINBIO_SENSOR_STATUS, *PWINBIO_SENSOR_STATUS;
typedef ULONG WINBIO_SENSOR_MODE;
typedef ULONG WINBIO_INDICATOR_STATUS, *PWINBIO_INDICATOR_STATUS;
typedef ULONG WINBIO_CAPABILITIES;
typedef ULONG WINBIO_SENSOR_TYPE;
typedef ULONG WINBIO_SENSOR_SUBTYPE;
typedef ULONG WINBIO_IDENTITY_TYPE;
typedef ULONG WINBIO_ADAPTER_TYPE;
typedef ULONG WINBIO_REASON;
typedef GUID WINBIO_UUID, *PWINBIO_UUID;
typedef WBF_WCHAR WINBIO_STRING[256];

// ---------------------------------------------------------------------------
// Result codes
#define WINBIO_I_MORE_DATA ((HRESULT)0x00090001)
#define WINBIO_E_UNKNOWN_ID ((HRESULT)0x80098003)
#define WINBIO_E_CANCELED ((HRESULT)0x80098004)
#define WINBIO_E_NO_MATCH ((HRESULT)0x80098005)
#define WINBIO_E_BAD_CAPTURE ((HRESULT)0x80098008)
#define WINBIO_E_UNSUPPORTED_DATA_FORMAT ((HRESULT)0x8009800C)
#define WINBIO_E_INVALID_DEVICE_STATE ((HRESULT)0x8009800F)
#define WINBIO_E_DEVICE_BUSY ((HRESULT)0x80098010)
#define WINBIO_E_DATABASE_CANT_CREATE ((HRESULT)0x80098011)
#define WINBIO_E_DATABASE_CANT_OPEN ((HRESULT)0x80098012)
#define WINBIO_E_DATABASE_CANT_ERASE ((HRESULT)0x80098014)
#define WINBIO_E_DATABASE_CANT_FIND ((HRESULT)0x80098015)
#define WINBIO_E_DATABASE_ALREADY_EXISTS ((HRESULT)0x80098016)
#define WINBIO_E_DATABASE_FULL ((HRESULT)0x80098018)
#define WINBIO_E_DATABASE_CORRUPTED ((HRESULT)0x8009801A)
#define WINBIO_E_DATABASE_NO_SUCH_RECORD ((HRESULT)0x8009801B)
#define WINBIO_E_DUPLICATE_ENROLLMENT ((HRESULT)0x8009801C)
#define WINBIO_E_DATABASE_READ_ERROR ((HRESULT)0x8009801D)
#define WINBIO_E_DATABASE_NO_RESULTS ((HRESULT)0x8009801F)
#define WINBIO_E_DATABASE_NO_MORE_RECORDS ((HRESULT)0x80098020)
#define WINBIO_E_DATABASE_BAD_INDEX_VECTOR ((HRESULT)0x80098022)
#define WINBIO_E_NO_CAPTURE_DATA ((HRESULT)0x80098026)
#define WINBIO_E_INVALID_SENSOR_MODE ((HRESULT)0x80098027)
#define WINBIO_E_DEVICE_FAILURE ((HRESULT)0x80098036)

// ---------------------------------------------------------------------------
// Values
#define WINBIO_ADAPTER_TYPE_SENSOR 1
// The adapter types are the values of the Type field in the interface tables. CheckInterfaceTable
// compares them, so an engine table given as a sensor table is refused before its slots are looked
// at.
#define WINBIO_ADAPTER_TYPE_ENGINE 2
#define WINBIO_ADAPTER_TYPE_STORAGE 3

#define WINBIO_TYPE_FINGERPRINT 0x00000008

#define WINBIO_NO_PURPOSE_AVAILABLE ((WINBIO_BIR_PURPOSE)0x00)
#define WINBIO_PURPOSE_VERIFY ((WINBIO_BIR_PURPOSE)0x01)
#define WINBIO_PURPOSE_IDENTIFY ((WINBIO_BIR_PURPOSE)0x02)
#define WINBIO_PURPOSE_ENROLL ((WINBIO_BIR_PURPOSE)0x04)
#define WINBIO_PURPOSE_ENROLL_FOR_VERIFICATION ((WINBIO_BIR_PURPOSE)0x08)
#define WINBIO_PURPOSE_ENROLL_FOR_IDENTIFICATION ((WINBIO_BIR_PURPOSE)0x10)
#define WINBIO_PURPOSE_AUDIT ((WINBIO_BIR_PURPOSE)0x80)

// Flags are bits to be combined: raw data with privacy is 0x20 | 0x02 = 0x22. Test them with a
// mask, since an equality test fails as soon as a second flag is set.
#define WINBIO_DATA_FLAG_INTEGRITY ((WINBIO_BIR_DATA_FLAGS)0x01)
#define WINBIO_DATA_FLAG_PRIVACY ((WINBIO_BIR_DATA_FLAGS)0x02)
#define WINBIO_DATA_FLAG_SIGNED ((WINBIO_BIR_DATA_FLAGS)0x04)
#define WINBIO_DATA_FLAG_RAW ((WINBIO_BIR_DATA_FLAGS)0x20)
#define WINBIO_DATA_FLAG_INTERMEDIATE ((WINBIO_BIR_DATA_FLAGS)0x40)
#define WINBIO_DATA_FLAG_PROCESSED ((WINBIO_BIR_DATA_FLAGS)0x80)

// Reject details are plain numbers, not bits: 3 is too far left, not too high and too low
// together. Zero is not in the list, so a detail of 0 gives none of these reasons.
#define WINBIO_FP_TOO_HIGH 1
#define WINBIO_FP_TOO_LOW 2
#define WINBIO_FP_TOO_LEFT 3
#define WINBIO_FP_TOO_RIGHT 4
#define WINBIO_FP_TOO_FAST 5
#define WINBIO_FP_TOO_SLOW 6
#define WINBIO_FP_POOR_QUALITY 7
#define WINBIO_FP_TOO_SKEWED 8
#define WINBIO_FP_TOO_SHORT 9
#define WINBIO_FP_MERGE_FAILURE 10

#define WINBIO_SUBTYPE_NO_INFORMATION ((WINBIO_BIOMETRIC_SUBTYPE)0x00)
#define WINBIO_SUBTYPE_ANY ((WINBIO_BIOMETRIC_SUBTYPE)0xFF)

// These values come back through QueryStatus and in the capture and diagnostics payloads.
// SensorStatusName has a text of its own for 1 to 6.
#define WINBIO_SENSOR_STATUS_UNKNOWN 0
#define WINBIO_SENSOR_ACCEPT 1
#define WINBIO_SENSOR_REJECT 2
#define WINBIO_SENSOR_READY 3
#define WINBIO_SENSOR_BUSY 4
#define WINBIO_SENSOR_NOT_CALIBRATED 5
#define WINBIO_SENSOR_FAILURE 6

#define WINBIO_SENSOR_UNKNOWN_MODE 0
#define WINBIO_SENSOR_BASIC_MODE 1
#define WINBIO_SENSOR_ADVANCED_MODE 2
#define WINBIO_SENSOR_NAVIGATION_MODE 3
#define WINBIO_SENSOR_SLEEP_MODE 4

// On is 1 and off is 2, so the status cannot serve as a truth value: off is nonzero too.
#define WINBIO_INDICATOR_ON 1
#define WINBIO_INDICATOR_OFF 2

// The Type of a WINBIO_IDENTITY decides which member of its Value union may be read: a GUID
// identity (2) uses TemplateGuid, a SID (3) AccountSid and a secure id (4) SecureId.
#define WINBIO_ID_TYPE_NULL 0
#define WINBIO_ID_TYPE_WILDCARD 1
#define WINBIO_ID_TYPE_GUID 2
#define WINBIO_ID_TYPE_SID 3
#define WINBIO_ID_TYPE_SECURE_ID 4
#define WINBIO_IDENTITY_WILDCARD 0x25066282u

#ifndef SECURITY_MAX_SID_SIZE  // the system headers give the same 68 bytes
// A SID is an 8-byte head and at most 15 sub-authorities of 4 bytes: 8 + 15 * 4 = 68. This sets
// the size of AccountSid and with it that of WINBIO_IDENTITY.
#define SECURITY_MAX_SID_SIZE 68
#endif
#define WINBIO_SECURE_ID_SIZE 32

#define WINBIO_ANSI_381_FORMAT_OWNER 0x001B
#define WINBIO_ANSI_381_FORMAT_TYPE 0x0401
#define WINBIO_BIR_HEADER_VERSION 0x11

// Power events (PBT_*).
#define PBT_APMSUSPEND 0x0004
// NotifyPowerChange passes such a value on to the adapters unchanged. Where system headers define
// the same names, the replacement text must match token for token, or the compiler reports a
// redefinition.
#define PBT_APMRESUMESUSPEND 0x0007
#define PBT_APMPOWERSTATUSCHANGE 0x000A
#define PBT_APMRESUMEAUTOMATIC 0x0012

// ---------------------------------------------------------------------------
// Small structures
typedef struct _WINBIO_VERSION {
    DWORD MajorVersion;
    DWORD MinorVersion;
} WINBIO_VERSION, *PWINBIO_VERSION;

// Two 16-bit halves, four bytes in all, which puts the Type field of the interface tables at
// offset 4. WINBIO_VERSION has 32-bit members and would move the rest of the table.
typedef struct _WINBIO_ADAPTER_INTERFACE_VERSION {
    USHORT MajorVersion;
    USHORT MinorVersion;
} WINBIO_ADAPTER_INTERFACE_VERSION;

typedef struct _WINBIO_REGISTERED_FORMAT {
    USHORT Owner;
    USHORT Type;
} WINBIO_REGISTERED_FORMAT, *PWINBIO_REGISTERED_FORMAT;

// Describes one block of a sample by length and place. The offset counts from the start of the
// WINBIO_BIR, so it still holds when the whole buffer is copied elsewhere.
typedef struct _WINBIO_BIR_DATA {
    ULONG Size;
    ULONG Offset;
} WINBIO_BIR_DATA;

// A length followed by that many bytes; Data[1] just marks where they start. Reserve the offset of
// Data plus the length: 10 bytes of data take 4 + 10 = 14. sizeof gives 8, since three bytes of
// padding follow the placeholder.
typedef struct _WINBIO_DATA {
    ULONG Size;
    UCHAR Data[1];
} WINBIO_DATA;

// ---------------------------------------------------------------------------
// Samples and captures
typedef struct _WINBIO_BIR {
    // The structure is just the four block descriptors, 32 bytes; the blocks themselves lie later
    // in the same buffer. A reader has to check that a block's offset plus its size stays within
    // the sample size passed along with the pointer.
    WINBIO_BIR_DATA HeaderBlock;
    WINBIO_BIR_DATA StandardDataBlock;
    WINBIO_BIR_DATA VendorDataBlock;
    WINBIO_BIR_DATA SignatureBlock;
} WINBIO_BIR, *PWINBIO_BIR;

// Bytes 5 to 7 and byte 15 are padding, since Type needs four-byte alignment and CreationDate
// eight. Clear the structure before filling it: assigning the fields does not set the padding.
typedef struct _WINBIO_BIR_HEADER {
    USHORT ValidFields;
    UCHAR HeaderVersion;
    UCHAR PatronHeaderVersion;
    UCHAR DataFlags;
    ULONG Type;
    UCHAR Subtype;
    UCHAR Purpose;
    CHAR DataQuality;
    LARGE_INTEGER CreationDate;
    struct {
        LARGE_INTEGER BeginDate;
        LARGE_INTEGER EndDate;
    } ValidityPeriod;
    WINBIO_REGISTERED_FORMAT BiometricDataFormat;
    WINBIO_REGISTERED_FORMAT ProductId;
} WINBIO_BIR_HEADER, *PWINBIO_BIR_HEADER;

// The last field ends at byte 38, but the 8-byte RecordLength makes the size a multiple of eight,
// so the header takes 40 bytes. A parser that adds up the fields would look for the record two
// bytes early.
typedef struct _WINBIO_BDB_ANSI_381_HEADER {
    ULONGLONG RecordLength;
    ULONG FormatIdentifier;
    ULONG VersionNumber;
    WINBIO_REGISTERED_FORMAT ProductId;
    USHORT CaptureDeviceId;
    USHORT ImageAcquisitionLevel;
    USHORT HorizontalScanResolution;
    USHORT VerticalScanResolution;
    USHORT HorizontalImageResolution;
    USHORT VerticalImageResolution;
    UCHAR ElementCount;
    UCHAR ScaleUnits;
    UCHAR PixelDepth;
    UCHAR ImageCompressionAlg;
    USHORT Reserved;
} WINBIO_BDB_ANSI_381_HEADER, *PWINBIO_BDB_ANSI_381_HEADER;

// The fields end at byte 14 and the size is rounded up to 16. Placed directly behind the header,
// the record covers bytes 40 to 55 of the data block.
typedef struct _WINBIO_BDB_ANSI_381_RECORD {
    ULONG BlockLength;
    USHORT HorizontalLineLength;
    USHORT VerticalLineLength;
    UCHAR Position;
    UCHAR CountOfViews;
    UCHAR ViewNumber;
    UCHAR ImageQuality;
    UCHAR ImpressionType;
    UCHAR Reserved;
} WINBIO_BDB_ANSI_381_RECORD, *PWINBIO_BDB_ANSI_381_RECORD;

// Padding sits in three places: byte 5 before Format, bytes 10 and 11 before VendorFormat, and
// bytes 29 to 31 at the end. That makes 32 bytes, where the fields alone add up to 26.
typedef struct _WINBIO_CAPTURE_PARAMETERS {
    ULONG PayloadSize;
    WINBIO_BIR_PURPOSE Purpose;
    WINBIO_REGISTERED_FORMAT Format;
    WINBIO_UUID VendorFormat;
    WINBIO_BIR_DATA_FLAGS Flags;
} WINBIO_CAPTURE_PARAMETERS, *PWINBIO_CAPTURE_PARAMETERS;

// The sample starts at CaptureData.Data, byte 20, so 100 bytes of sample need a buffer of 120.
// sizeof is 24 because of the placeholder and its padding, so adding the sample size to sizeof
// gives four bytes too many.
typedef struct _WINBIO_CAPTURE_DATA {
    ULONG PayloadSize;
    HRESULT WinBioHresult;
    WINBIO_SENSOR_STATUS SensorStatus;
    WINBIO_REJECT_DETAIL RejectDetail;
    WINBIO_DATA CaptureData;
} WINBIO_CAPTURE_DATA, *PWINBIO_CAPTURE_DATA;

// PayloadSize at 0 and WinBioHresult at 4 are placed as in the capture data, diagnostics and
// sensor attributes. A reply that has nothing but its result to give fits in these 8 bytes.
typedef struct _WINBIO_BLANK_PAYLOAD {
    ULONG PayloadSize;
    HRESULT WinBioHresult;
} WINBIO_BLANK_PAYLOAD, *PWINBIO_BLANK_PAYLOAD;

typedef struct _WINBIO_DIAGNOSTICS {
    ULONG PayloadSize;
    HRESULT WinBioHresult;
    WINBIO_SENSOR_STATUS SensorStatus;
    WINBIO_DATA VendorDiagnostics;
} WINBIO_DIAGNOSTICS, *PWINBIO_DIAGNOSTICS;

// Sensor attributes with room for exactly one supported format (1580 bytes).
typedef struct _WINBIO_SENSOR_ATTRIBUTES {
    ULONG PayloadSize;
    HRESULT WinBioHresult;
    WINBIO_VERSION WbdiVersion;
    WINBIO_SENSOR_TYPE SensorType;
    WINBIO_SENSOR_SUBTYPE SensorSubType;
    WINBIO_CAPABILITIES Capabilities;
    WINBIO_STRING ManufacturerName;
    WINBIO_STRING ModelName;
    WINBIO_STRING SerialNumber;
    WINBIO_VERSION FirmwareVersion;
    // Counts the elements of SupportedFormat. With the single element declared here the size is
    // 1576 + 4 = 1580 bytes; n formats would take 1576 + 4 * n.
    DWORD SupportedFormatEntries;
    WINBIO_REGISTERED_FORMAT SupportedFormat[1];
} WINBIO_SENSOR_ATTRIBUTES, *PWINBIO_SENSOR_ATTRIBUTES;

typedef struct _WINBIO_SECURE_CONNECTION_PARAMS {
    DWORD PayloadSize;
    USHORT Version;
    USHORT Flags;
} WINBIO_SECURE_CONNECTION_PARAMS, *PWINBIO_SECURE_CONNECTION_PARAMS;

// The 20 bytes hold the lengths of three certificates, not the certificates or pointers to them.
typedef struct _WINBIO_SECURE_CONNECTION_DATA {
    DWORD Size;
    USHORT Version;
    USHORT Flags;
    DWORD ModelCertificateSize;
    DWORD IntermediateCA1Size;
    DWORD IntermediateCA2Size;
} WINBIO_SECURE_CONNECTION_DATA, *PWINBIO_SECURE_CONNECTION_DATA;

// ---------------------------------------------------------------------------
// Identities and records
typedef struct _WINBIO_IDENTITY {
    WINBIO_IDENTITY_TYPE Type;
    // The largest member, AccountSid, is 4 + 68 = 72 bytes; with Type in front the identity is 76.
    // It holds no pointers, so plain assignment copies it whole, as Enroll does before the commit.
    union {
        ULONG Null;
        ULONG Wildcard;
        GUID TemplateGuid;
        struct {
            // Length in bytes of the SID in Data. A comparison should cover this many bytes, since
            // what lies beyond them in the array is not part of the SID.
            ULONG Size;
            UCHAR Data[SECURITY_MAX_SID_SIZE];
        } AccountSid;
        UCHAR SecureId[WINBIO_SECURE_ID_SIZE];
    } Value;
} WINBIO_IDENTITY, *PWINBIO_IDENTITY;

// A record refers to its identity, index vector and blobs through pointers, so copying the
// structure copies addresses, and the memory behind them has to outlive the copy.
typedef struct _WINBIO_STORAGE_RECORD {
    PWINBIO_IDENTITY Identity;
    WINBIO_BIOMETRIC_SUBTYPE SubFactor;
    PULONG IndexVector;
    // Counts ULONG elements, not bytes: a vector of 4 elements takes 16 bytes. The two blob sizes
    // below are in bytes.
    SIZE_T IndexElementCount;
    PUCHAR TemplateBlob;
    SIZE_T TemplateBlobSize;
    PUCHAR PayloadBlob;
    SIZE_T PayloadBlobSize;
} WINBIO_STORAGE_RECORD, *PWINBIO_STORAGE_RECORD;

// ---------------------------------------------------------------------------
// Extended information
typedef struct _WINBIO_EXTENDED_SENSOR_INFO {
    WINBIO_CAPABILITIES GenericSensorCapabilities;
    // Selects the member of Specific that applies; for WINBIO_TYPE_FINGERPRINT that is
    // Fingerprint. The engine and storage versions below work the same way.
    WINBIO_BIOMETRIC_TYPE Factor;
    // The reserved bytes give the union its full size: 8 + 1072 = 1080. Without them the structure
    // would shrink to 12 bytes and no longer match the framework's layout.
    union {
        ULONG Null;
        struct {
            WINBIO_CAPABILITIES Capabilities;
        } Fingerprint;
        UCHAR Reserved[1072];  // the largest variant
    } Specific;
} WINBIO_EXTENDED_SENSOR_INFO, *PWINBIO_EXTENDED_SENSOR_INFO;

// This union has no reserved bytes: 8 bytes of head, 4 of capabilities and six counters of 4 make
// 36.
typedef struct _WINBIO_EXTENDED_ENGINE_INFO {
    WINBIO_CAPABILITIES GenericEngineCapabilities;
    WINBIO_BIOMETRIC_TYPE Factor;
    union {
        ULONG Null;
        struct {
            WINBIO_CAPABILITIES Capabilities;
            struct {
                ULONG GeneralSamples;
                ULONG Center;
                ULONG TopEdge;
                ULONG BottomEdge;
                ULONG LeftEdge;
                ULONG RightEdge;
            } EnrollmentRequirements;
        } Fingerprint;
    } Specific;
} WINBIO_EXTENDED_ENGINE_INFO, *PWINBIO_EXTENDED_ENGINE_INFO;

typedef struct _WINBIO_EXTENDED_STORAGE_INFO {
    WINBIO_CAPABILITIES GenericStorageCapabilities;
    WINBIO_BIOMETRIC_TYPE Factor;
    union {
        ULONG Null;
        struct {
            WINBIO_CAPABILITIES Capabilities;
        } Fingerprint;
    } Specific;
} WINBIO_EXTENDED_STORAGE_INFO, *PWINBIO_EXTENDED_STORAGE_INFO;

// The SIZE_T in front brings eight-byte alignment, so seven padding bytes follow SubFactor and the
// size is 16, not 9.
typedef struct _WINBIO_EXTENDED_ENROLLMENT_PARAMETERS {
    SIZE_T Size;
    WINBIO_BIOMETRIC_SUBTYPE SubFactor;
} WINBIO_EXTENDED_ENROLLMENT_PARAMETERS, *PWINBIO_EXTENDED_ENROLLMENT_PARAMETERS;

// SubFactor is the byte at 16 and the eight-byte aligned union starts at 24, so the size is 24 +
// 352 = 376. With four-byte alignment the union would start at 20, and its details would be read
// four bytes off.
typedef struct _WINBIO_EXTENDED_ENROLLMENT_STATUS {
    HRESULT TemplateStatus;
    WINBIO_REJECT_DETAIL RejectDetail;
    ULONG PercentComplete;
    WINBIO_BIOMETRIC_TYPE Factor;
    WINBIO_BIOMETRIC_SUBTYPE SubFactor;
    union {
        ULONG Null;
        double Alignment;  // one variant holds doubles: the union is 8-aligned
        UCHAR Reserved[352];
    } Specific;
} WINBIO_EXTENDED_ENROLLMENT_STATUS, *PWINBIO_EXTENDED_ENROLLMENT_STATUS;

// ---------------------------------------------------------------------------
// Pipeline and adapter interface tables
struct _WINBIO_SENSOR_INTERFACE;
// The pipeline points to the tables and the slots of the tables take the pipeline, so one side has
// to be declared before it is defined.
struct _WINBIO_ENGINE_INTERFACE;
struct _WINBIO_STORAGE_INTERFACE;
// Each adapter defines its own context; the framework only carries the pointer.
typedef struct _WINIBIO_SENSOR_CONTEXT WINIBIO_SENSOR_CONTEXT, *PWINIBIO_SENSOR_CONTEXT;
// An adapter defines its context under this exact tag, WINIBIO included; a structure under another
// spelling would leave this type incomplete and its members out of reach.
typedef struct _WINIBIO_ENGINE_CONTEXT WINIBIO_ENGINE_CONTEXT, *PWINIBIO_ENGINE_CONTEXT;
typedef struct _WINIBIO_STORAGE_CONTEXT WINIBIO_STORAGE_CONTEXT, *PWINIBIO_STORAGE_CONTEXT;

// The object handed to the adapter slots with a call: the handles, tables and contexts of the
// three adapters side by side, ten pointers or 80 bytes. An adapter finds its own state and its
// neighbours through it, which lets one loaded table serve several pipelines.
typedef struct _WINBIO_PIPELINE {
    HANDLE SensorHandle;
    HANDLE EngineHandle;
    HANDLE StorageHandle;
    // The host calls a slot as p->SensorInterface->Reset(p): the pipeline both leads to the
    // function and is its argument. The storage table may be null, which NotifyPowerChange tests
    // for.
    const struct _WINBIO_SENSOR_INTERFACE* SensorInterface;
    const struct _WINBIO_ENGINE_INTERFACE* EngineInterface;
    const struct _WINBIO_STORAGE_INTERFACE* StorageInterface;
    // The Pipeline constructor leaves the contexts null until the adapters store their own. An
    // adapter should write to its own field and leave the other two alone.
    PWINIBIO_SENSOR_CONTEXT SensorContext;
    PWINIBIO_ENGINE_CONTEXT EngineContext;
    PWINIBIO_STORAGE_CONTEXT StorageContext;
    PVOID FrameworkInterface;
} WINBIO_PIPELINE, *PWINBIO_PIPELINE;

// --- Sensor adapter slots ---
typedef HRESULT(WINAPI* PIBIO_SENSOR_ATTACH_FN)(PWINBIO_PIPELINE Pipeline);
// WINAPI is part of the pointer type: caller and adapter must agree on how arguments are passed,
// or the callee looks for them in the wrong places.
typedef HRESULT(WINAPI* PIBIO_SENSOR_DETACH_FN)(PWINBIO_PIPELINE Pipeline);
typedef HRESULT(WINAPI* PIBIO_SENSOR_CLEAR_CONTEXT_FN)(PWINBIO_PIPELINE Pipeline);
typedef HRESULT(WINAPI* PIBIO_SENSOR_QUERY_STATUS_FN)(PWINBIO_PIPELINE Pipeline,
                                                       PWINBIO_SENSOR_STATUS Status);
typedef HRESULT(WINAPI* PIBIO_SENSOR_RESET_FN)(PWINBIO_PIPELINE Pipeline);
typedef HRESULT(WINAPI* PIBIO_SENSOR_SET_MODE_FN)(PWINBIO_PIPELINE Pipeline,
                                                   WINBIO_SENSOR_MODE Mode);
typedef HRESULT(WINAPI* PIBIO_SENSOR_SET_INDICATOR_STATUS_FN)(
    PWINBIO_PIPELINE Pipeline, WINBIO_INDICATOR_STATUS IndicatorStatus);
typedef HRESULT(WINAPI* PIBIO_SENSOR_GET_INDICATOR_STATUS_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_INDICATOR_STATUS IndicatorStatus);
// Starts a capture without waiting for it: the adapter hands back the address of an OVERLAPPED,
// which the caller waits on before it calls FinishCapture. That structure has to stay in place
// until the operation is done.
typedef HRESULT(WINAPI* PIBIO_SENSOR_START_CAPTURE_FN)(PWINBIO_PIPELINE Pipeline,
                                                        WINBIO_BIR_PURPOSE Purpose,
                                                        LPOVERLAPPED* Overlapped);
typedef HRESULT(WINAPI* PIBIO_SENSOR_FINISH_CAPTURE_FN)(PWINBIO_PIPELINE Pipeline,
                                                         PWINBIO_REJECT_DETAIL RejectDetail);
typedef HRESULT(WINAPI* PIBIO_SENSOR_EXPORT_SENSOR_DATA_FN)(PWINBIO_PIPELINE Pipeline,
                                                             PWINBIO_BIR* SampleBuffer,
                                                             PSIZE_T SampleSize);
typedef HRESULT(WINAPI* PIBIO_SENSOR_CANCEL_FN)(PWINBIO_PIPELINE Pipeline);
// The sensor adapter passes its capture on through the engine's AcceptSampleData slot, found in
// the same pipeline. That is why this slot takes a purpose and returns a reject detail, though no
// sample buffer appears in it.
typedef HRESULT(WINAPI* PIBIO_SENSOR_PUSH_DATA_TO_ENGINE_FN)(PWINBIO_PIPELINE Pipeline,
                                                              WINBIO_BIR_PURPOSE Purpose,
                                                              WINBIO_BIR_DATA_FLAGS Flags,
                                                              PWINBIO_REJECT_DETAIL RejectDetail);
// Shared by the control-unit slots of all three adapters.
typedef HRESULT(WINAPI* PIBIO_CONTROL_UNIT_FN)(PWINBIO_PIPELINE Pipeline, ULONG ControlCode,
                                               PUCHAR SendBuffer, SIZE_T SendBufferSize,
                                               PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                               PSIZE_T ReceiveDataSize, PULONG OperationStatus);
typedef HRESULT(WINAPI* PIBIO_NOTIFY_POWER_CHANGE_FN)(PWINBIO_PIPELINE Pipeline,
                                                      ULONG PowerEventType);
// The type for slots that need nothing but the pipeline. The sensor's Attach, Detach,
// ClearContext, Reset and Cancel have typedefs of their own with the same signature, which makes
// them one type to the compiler: two such slots swapped in an initializer still compile.
typedef HRESULT(WINAPI* PIBIO_PIPELINE_FN)(PWINBIO_PIPELINE Pipeline);
typedef HRESULT(WINAPI* PIBIO_SENSOR_QUERY_EXTENDED_INFO_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_SENSOR_INFO SensorInfo, SIZE_T SensorInfoSize);
typedef HRESULT(WINAPI* PIBIO_SENSOR_QUERY_CALIBRATION_FORMATS_FN)(PWINBIO_PIPELINE Pipeline,
                                                                    PWINBIO_UUID FormatArray,
                                                                    SIZE_T FormatArraySize,
                                                                    PSIZE_T FormatCount);
typedef HRESULT(WINAPI* PIBIO_SENSOR_SET_CALIBRATION_FORMAT_FN)(PWINBIO_PIPELINE Pipeline,
                                                                 PWINBIO_UUID Format);
typedef HRESULT(WINAPI* PIBIO_SENSOR_ACCEPT_CALIBRATION_DATA_FN)(PWINBIO_PIPELINE Pipeline,
                                                                  PUCHAR CalibrationBuffer,
                                                                  SIZE_T CalibrationBufferSize);
typedef HRESULT(WINAPI* PIBIO_SENSOR_ASYNC_IMPORT_RAW_BUFFER_FN)(PWINBIO_PIPELINE Pipeline,
                                                                  PUCHAR RawBufferAddress,
                                                                  SIZE_T RawBufferSize,
                                                                  PUCHAR* ResultBufferAddress,
                                                                  PSIZE_T ResultBufferSize);
typedef HRESULT(WINAPI* PIBIO_SENSOR_ASYNC_IMPORT_SECURE_BUFFER_FN)(
    PWINBIO_PIPELINE Pipeline, GUID SecureBufferIdentifier, PUCHAR MetadataBufferAddress,
    SIZE_T MetadataBufferSize, PUCHAR* ResultBufferAddress, PSIZE_T ResultBufferSize);
typedef HRESULT(WINAPI* PIBIO_SENSOR_QUERY_PRIVATE_SENSOR_TYPE_FN)(PWINBIO_PIPELINE Pipeline,
                                                                    PUCHAR TypeInfoBufferAddress,
                                                                    SIZE_T TypeInfoBufferSize,
                                                                    PSIZE_T TypeInfoDataSize);
typedef HRESULT(WINAPI* PIBIO_SENSOR_CONNECT_SECURE_FN)(
    PWINBIO_PIPELINE Pipeline, const WINBIO_SECURE_CONNECTION_PARAMS* ConnectionParams,
    PWINBIO_SECURE_CONNECTION_DATA* ConnectionData);
typedef HRESULT(WINAPI* PIBIO_SENSOR_START_CAPTURE_EX_FN)(PWINBIO_PIPELINE Pipeline,
                                                           WINBIO_BIR_PURPOSE Purpose,
                                                           const VOID* Nonce, SIZE_T NonceSize,
                                                           UCHAR Flags, LPOVERLAPPED* Overlapped);
// The same two steps as for a capture: the start returns an OVERLAPPED to wait on, and
// FinishNotifyWake then gives the reason for the wake.
typedef HRESULT(WINAPI* PIBIO_SENSOR_START_NOTIFY_WAKE_FN)(PWINBIO_PIPELINE Pipeline,
                                                            LPOVERLAPPED* Overlapped);
typedef HRESULT(WINAPI* PIBIO_SENSOR_FINISH_NOTIFY_WAKE_FN)(PWINBIO_PIPELINE Pipeline,
                                                             WINBIO_REASON* Reason);

// The order of the fields is the binary contract with separately built adapters, since a slot is
// found by its offset alone. The 32-byte head and 31 pointers make 32 + 31 * 8 = 280 bytes; a
// field inserted in the middle would make calls to the later slots land in the wrong function.
typedef struct _WINBIO_SENSOR_INTERFACE {
    // From here to AdapterId the layout is shared by the three tables: 4 bytes of version, 4 of
    // type, 8 of size and a 16-byte GUID. CheckInterfaceTable relies on this when it reads the
    // head of any table with the sensor's offsets.
    WINBIO_ADAPTER_INTERFACE_VERSION Version;
    WINBIO_ADAPTER_TYPE Type;
    SIZE_T Size;
    GUID AdapterId;
    // First slot, at offset 32, which slot_names.cpp takes as the end of the head. A null pointer
    // here or in a later slot makes CheckInterfaceTable report EmptySlot.
    PIBIO_SENSOR_ATTACH_FN Attach;
    PIBIO_SENSOR_DETACH_FN Detach;
    PIBIO_SENSOR_CLEAR_CONTEXT_FN ClearContext;
    PIBIO_SENSOR_QUERY_STATUS_FN QueryStatus;
    PIBIO_SENSOR_RESET_FN Reset;
    PIBIO_SENSOR_SET_MODE_FN SetMode;
    PIBIO_SENSOR_SET_INDICATOR_STATUS_FN SetIndicatorStatus;
    PIBIO_SENSOR_GET_INDICATOR_STATUS_FN GetIndicatorStatus;
    PIBIO_SENSOR_START_CAPTURE_FN StartCapture;
    PIBIO_SENSOR_FINISH_CAPTURE_FN FinishCapture;
    PIBIO_SENSOR_EXPORT_SENSOR_DATA_FN ExportSensorData;
    PIBIO_SENSOR_CANCEL_FN Cancel;
    PIBIO_SENSOR_PUSH_DATA_TO_ENGINE_FN PushDataToEngine;
    PIBIO_CONTROL_UNIT_FN ControlUnit;
    PIBIO_CONTROL_UNIT_FN ControlUnitPrivileged;
    PIBIO_NOTIFY_POWER_CHANGE_FN NotifyPowerChange;
    PIBIO_PIPELINE_FN PipelineInit;
    PIBIO_PIPELINE_FN PipelineCleanup;
    PIBIO_PIPELINE_FN Activate;
    PIBIO_PIPELINE_FN Deactivate;
    PIBIO_SENSOR_QUERY_EXTENDED_INFO_FN QueryExtendedInfo;
    PIBIO_SENSOR_QUERY_CALIBRATION_FORMATS_FN QueryCalibrationFormats;
    PIBIO_SENSOR_SET_CALIBRATION_FORMAT_FN SetCalibrationFormat;
    PIBIO_SENSOR_ACCEPT_CALIBRATION_DATA_FN AcceptCalibrationData;
    PIBIO_SENSOR_ASYNC_IMPORT_RAW_BUFFER_FN AsyncImportRawBuffer;
    PIBIO_SENSOR_ASYNC_IMPORT_SECURE_BUFFER_FN AsyncImportSecureBuffer;
    PIBIO_SENSOR_QUERY_PRIVATE_SENSOR_TYPE_FN QueryPrivateSensorType;
    PIBIO_SENSOR_CONNECT_SECURE_FN ConnectSecure;
    PIBIO_SENSOR_START_CAPTURE_EX_FN StartCaptureEx;
    PIBIO_SENSOR_START_NOTIFY_WAKE_FN StartNotifyWake;
    PIBIO_SENSOR_FINISH_NOTIFY_WAKE_FN FinishNotifyWake;
} WINBIO_SENSOR_INTERFACE, *PWINBIO_SENSOR_INTERFACE;

// --- Engine adapter slots ---
typedef HRESULT(WINAPI* PIBIO_ENGINE_QUERY_PREFERRED_FORMAT_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_REGISTERED_FORMAT StandardFormat, PWINBIO_UUID VendorFormat);
// The number of ULONG elements in a record's index vector; it has to agree with the
// IndexElementCount given when the database is created.
typedef HRESULT(WINAPI* PIBIO_ENGINE_QUERY_INDEX_VECTOR_SIZE_FN)(PWINBIO_PIPELINE Pipeline,
                                                                  PSIZE_T IndexElementCount);
typedef HRESULT(WINAPI* PIBIO_ENGINE_QUERY_HASH_ALGORITHMS_FN)(PWINBIO_PIPELINE Pipeline,
                                                                PSIZE_T AlgorithmCount,
                                                                PSIZE_T AlgorithmBufferSize,
                                                                PUCHAR* AlgorithmBuffer);
typedef HRESULT(WINAPI* PIBIO_ENGINE_SET_HASH_ALGORITHM_FN)(PWINBIO_PIPELINE Pipeline,
                                                             SIZE_T AlgorithmBufferSize,
                                                             PUCHAR AlgorithmBuffer);
typedef HRESULT(WINAPI* PIBIO_ENGINE_QUERY_SAMPLE_HINT_FN)(PWINBIO_PIPELINE Pipeline,
                                                            PSIZE_T SampleHint);
typedef HRESULT(WINAPI* PIBIO_ENGINE_ACCEPT_SAMPLE_DATA_FN)(PWINBIO_PIPELINE Pipeline,
                                                             PWINBIO_BIR SampleBuffer,
                                                             SIZE_T SampleSize,
                                                             WINBIO_BIR_PURPOSE Purpose,
                                                             PWINBIO_REJECT_DETAIL RejectDetail);
typedef HRESULT(WINAPI* PIBIO_ENGINE_EXPORT_ENGINE_DATA_FN)(PWINBIO_PIPELINE Pipeline,
                                                             WINBIO_BIR_DATA_FLAGS Flags,
                                                             PWINBIO_BIR* SampleBuffer,
                                                             PSIZE_T SampleSize);
typedef HRESULT(WINAPI* PIBIO_ENGINE_VERIFY_FEATURE_SET_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity, WINBIO_BIOMETRIC_SUBTYPE SubFactor,
    PBOOLEAN Match, PUCHAR* PayloadBlob, PSIZE_T PayloadBlobSize, PUCHAR* HashValue,
    PSIZE_T HashSize, PWINBIO_REJECT_DETAIL RejectDetail);
// Close to the verify slot above, but Identity and SubFactor are outputs here: the engine fills in
// whom it found. That is why the subfactor is a pointer and there is no Match flag; an unknown
// finger shows as WINBIO_E_UNKNOWN_ID.
typedef HRESULT(WINAPI* PIBIO_ENGINE_IDENTIFY_FEATURE_SET_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity, PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
    PUCHAR* PayloadBlob, PSIZE_T PayloadBlobSize, PUCHAR* HashValue, PSIZE_T HashSize,
    PWINBIO_REJECT_DETAIL RejectDetail);
// No handle comes back: the open enrollment is kept behind the pipeline, so update, duplicate
// check, commit and discard refer to it without naming it.
typedef HRESULT(WINAPI* PIBIO_ENGINE_CREATE_ENROLLMENT_FN)(PWINBIO_PIPELINE Pipeline);
typedef HRESULT(WINAPI* PIBIO_ENGINE_UPDATE_ENROLLMENT_FN)(PWINBIO_PIPELINE Pipeline,
                                                            PWINBIO_REJECT_DETAIL RejectDetail);
typedef HRESULT(WINAPI* PIBIO_ENGINE_GET_ENROLLMENT_STATUS_FN)(PWINBIO_PIPELINE Pipeline,
                                                                PWINBIO_REJECT_DETAIL RejectDetail);
typedef HRESULT(WINAPI* PIBIO_ENGINE_GET_ENROLLMENT_HASH_FN)(PWINBIO_PIPELINE Pipeline,
                                                              PUCHAR* HashValue, PSIZE_T HashSize);
// Success says just that the check ran. Duplicate carries the answer, and Identity and SubFactor
// have a meaning when it is TRUE.
typedef HRESULT(WINAPI* PIBIO_ENGINE_CHECK_FOR_DUPLICATE_FN)(PWINBIO_PIPELINE Pipeline,
                                                              PWINBIO_IDENTITY Identity,
                                                              PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                                              PBOOLEAN Duplicate);
// SubFactor goes by value here, where the duplicate check writes it through a pointer. Enroll
// gives an absent payload as null with size 0.
typedef HRESULT(WINAPI* PIBIO_ENGINE_COMMIT_ENROLLMENT_FN)(PWINBIO_PIPELINE Pipeline,
                                                            PWINBIO_IDENTITY Identity,
                                                            WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                                            PUCHAR PayloadBlob,
                                                            SIZE_T PayloadBlobSize);
// Enroll calls this on its failure paths and does not look at the result, so the error that
// stopped the enrollment is the one reported.
typedef HRESULT(WINAPI* PIBIO_ENGINE_DISCARD_ENROLLMENT_FN)(PWINBIO_PIPELINE Pipeline);
// Reserved, yet still a slot that has to be filled: the interface check refuses a null pointer
// here as in the others.
typedef HRESULT(WINAPI* PIBIO_ENGINE_RESERVED_1_FN)(PWINBIO_PIPELINE Pipeline,
                                                    PWINBIO_IDENTITY Identity);
typedef HRESULT(WINAPI* PIBIO_ENGINE_QUERY_EXTENDED_INFO_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENGINE_INFO EngineInfo, SIZE_T EngineInfoSize);
typedef HRESULT(WINAPI* PIBIO_ENGINE_IDENTIFY_ALL_FN)(PWINBIO_PIPELINE Pipeline,
                                                      PSIZE_T PresenceCount,
                                                      PVOID* PresenceArray);
typedef HRESULT(WINAPI* PIBIO_ENGINE_SET_ENROLLMENT_SELECTOR_FN)(PWINBIO_PIPELINE Pipeline,
                                                                  ULONGLONG SelectorValue);
typedef HRESULT(WINAPI* PIBIO_ENGINE_SET_ENROLLMENT_PARAMETERS_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENROLLMENT_PARAMETERS Parameters);
typedef HRESULT(WINAPI* PIBIO_ENGINE_QUERY_EXTENDED_ENROLLMENT_STATUS_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENROLLMENT_STATUS EnrollmentStatus,
    SIZE_T EnrollmentStatusSize);
typedef HRESULT(WINAPI* PIBIO_ENGINE_REFRESH_CACHE_FN)(PWINBIO_PIPELINE Pipeline);
typedef HRESULT(WINAPI* PIBIO_ENGINE_SELECT_CALIBRATION_FORMAT_FN)(PWINBIO_PIPELINE Pipeline,
                                                                    PWINBIO_UUID FormatArray,
                                                                    SIZE_T FormatCount,
                                                                    PWINBIO_UUID SelectedFormat,
                                                                    PSIZE_T MaxBufferSize);
typedef HRESULT(WINAPI* PIBIO_ENGINE_QUERY_CALIBRATION_DATA_FN)(
    PWINBIO_PIPELINE Pipeline, PBOOLEAN DiscardAndRepeatCapture, PUCHAR CalibrationBuffer,
    PSIZE_T CalibrationBufferSize, SIZE_T MaxBufferSize);
typedef HRESULT(WINAPI* PIBIO_ENGINE_SET_ACCOUNT_POLICY_FN)(PWINBIO_PIPELINE Pipeline,
                                                             PVOID PolicyItemArray,
                                                             SIZE_T PolicyItemCount);
typedef HRESULT(WINAPI* PIBIO_ENGINE_CREATE_KEY_FN)(PWINBIO_PIPELINE Pipeline, const UCHAR* Key,
                                                    SIZE_T KeySize, PUCHAR KeyIdentifier,
                                                    SIZE_T KeyIdentifierSize,
                                                    PSIZE_T ResultSize);
typedef HRESULT(WINAPI* PIBIO_ENGINE_IDENTIFY_FEATURE_SET_SECURE_FN)(
    PWINBIO_PIPELINE Pipeline, const UCHAR* Nonce, SIZE_T NonceSize, const UCHAR* KeyIdentifier,
    SIZE_T KeyIdentifierSize, PWINBIO_IDENTITY Identity, PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
    PWINBIO_REJECT_DETAIL RejectDetail, PUCHAR* Authorization, PSIZE_T AuthorizationSize);
typedef HRESULT(WINAPI* PIBIO_ENGINE_ACCEPT_PRIVATE_SENSOR_TYPE_INFO_FN)(
    PWINBIO_PIPELINE Pipeline, const UCHAR* TypeInfoBufferAddress, SIZE_T TypeInfoBufferSize);
// The nonce is an output: the engine sets the pointer to memory of its own, and Begin copies it at
// once. This slot does not replace CreateEnrollment, which Begin calls afterwards.
typedef HRESULT(WINAPI* PIBIO_ENGINE_CREATE_ENROLLMENT_AUTHENTICATED_FN)(PWINBIO_PIPELINE Pipeline,
                                                                          PUCHAR* Nonce,
                                                                          PSIZE_T NonceSize);
typedef HRESULT(WINAPI* PIBIO_ENGINE_IDENTIFY_FEATURE_SET_AUTHENTICATED_FN)(
    PWINBIO_PIPELINE Pipeline, PUCHAR Nonce, SIZE_T NonceSize, PWINBIO_IDENTITY Identity,
    PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PWINBIO_REJECT_DETAIL RejectDetail,
    PUCHAR* Authentication, PSIZE_T AuthenticationSize);

// The 32-byte head and 41 slots make 32 + 41 * 8 = 360 bytes. A slot added or removed here must
// change kEngineSlots too, whose length is checked against this size at compile time.
typedef struct _WINBIO_ENGINE_INTERFACE {
    WINBIO_ADAPTER_INTERFACE_VERSION Version;
    WINBIO_ADAPTER_TYPE Type;
    SIZE_T Size;
    GUID AdapterId;
    PIBIO_PIPELINE_FN Attach;
    PIBIO_PIPELINE_FN Detach;
    PIBIO_PIPELINE_FN ClearContext;
    PIBIO_ENGINE_QUERY_PREFERRED_FORMAT_FN QueryPreferredFormat;
    PIBIO_ENGINE_QUERY_INDEX_VECTOR_SIZE_FN QueryIndexVectorSize;
    PIBIO_ENGINE_QUERY_HASH_ALGORITHMS_FN QueryHashAlgorithms;
    PIBIO_ENGINE_SET_HASH_ALGORITHM_FN SetHashAlgorithm;
    PIBIO_ENGINE_QUERY_SAMPLE_HINT_FN QuerySampleHint;
    PIBIO_ENGINE_ACCEPT_SAMPLE_DATA_FN AcceptSampleData;
    PIBIO_ENGINE_EXPORT_ENGINE_DATA_FN ExportEngineData;
    PIBIO_ENGINE_VERIFY_FEATURE_SET_FN VerifyFeatureSet;
    PIBIO_ENGINE_IDENTIFY_FEATURE_SET_FN IdentifyFeatureSet;
    PIBIO_ENGINE_CREATE_ENROLLMENT_FN CreateEnrollment;
    PIBIO_ENGINE_UPDATE_ENROLLMENT_FN UpdateEnrollment;
    PIBIO_ENGINE_GET_ENROLLMENT_STATUS_FN GetEnrollmentStatus;
    PIBIO_ENGINE_GET_ENROLLMENT_HASH_FN GetEnrollmentHash;
    PIBIO_ENGINE_CHECK_FOR_DUPLICATE_FN CheckForDuplicate;
    PIBIO_ENGINE_COMMIT_ENROLLMENT_FN CommitEnrollment;
    PIBIO_ENGINE_DISCARD_ENROLLMENT_FN DiscardEnrollment;
    PIBIO_CONTROL_UNIT_FN ControlUnit;
    PIBIO_CONTROL_UNIT_FN ControlUnitPrivileged;
    PIBIO_NOTIFY_POWER_CHANGE_FN NotifyPowerChange;
    // The reserved slot keeps its place so that those behind it stay where adapters expect them:
    // PipelineInit has index 23 and sits at 32 + 23 * 8 = 216.
    PIBIO_ENGINE_RESERVED_1_FN Reserved_1;
    PIBIO_PIPELINE_FN PipelineInit;
    PIBIO_PIPELINE_FN PipelineCleanup;
    PIBIO_PIPELINE_FN Activate;
    PIBIO_PIPELINE_FN Deactivate;
    PIBIO_ENGINE_QUERY_EXTENDED_INFO_FN QueryExtendedInfo;
    PIBIO_ENGINE_IDENTIFY_ALL_FN IdentifyAll;
    PIBIO_ENGINE_SET_ENROLLMENT_SELECTOR_FN SetEnrollmentSelector;
    PIBIO_ENGINE_SET_ENROLLMENT_PARAMETERS_FN SetEnrollmentParameters;
    PIBIO_ENGINE_QUERY_EXTENDED_ENROLLMENT_STATUS_FN QueryExtendedEnrollmentStatus;
    PIBIO_ENGINE_REFRESH_CACHE_FN RefreshCache;
    PIBIO_ENGINE_SELECT_CALIBRATION_FORMAT_FN SelectCalibrationFormat;
    PIBIO_ENGINE_QUERY_CALIBRATION_DATA_FN QueryCalibrationData;
    PIBIO_ENGINE_SET_ACCOUNT_POLICY_FN SetAccountPolicy;
    PIBIO_ENGINE_CREATE_KEY_FN CreateKey;
    PIBIO_ENGINE_IDENTIFY_FEATURE_SET_SECURE_FN IdentifyFeatureSetSecure;
    PIBIO_ENGINE_ACCEPT_PRIVATE_SENSOR_TYPE_INFO_FN AcceptPrivateSensorTypeInfo;
    PIBIO_ENGINE_CREATE_ENROLLMENT_AUTHENTICATED_FN CreateEnrollmentAuthenticated;
    PIBIO_ENGINE_IDENTIFY_FEATURE_SET_AUTHENTICATED_FN IdentifyFeatureSetAuthenticated;
} WINBIO_ENGINE_INTERFACE, *PWINBIO_ENGINE_INTERFACE;

// --- Storage adapter slots ---
typedef HRESULT(WINAPI* PIBIO_STORAGE_CREATE_DATABASE_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId, WINBIO_BIOMETRIC_TYPE Factor,
    PWINBIO_UUID Format, LPCWSTR FilePath, LPCWSTR ConnectString, SIZE_T IndexElementCount,
    SIZE_T InitialSize);
// Erase and open share this type, so the compiler cannot tell a swapped pair apart, and the
// mistake would erase a database that should be opened. The paths are LPCWSTR and not WBF_WCHAR
// text, so their elements have the width of the platform's WCHAR.
typedef HRESULT(WINAPI* PIBIO_STORAGE_DATABASE_FN)(PWINBIO_PIPELINE Pipeline,
                                                   PWINBIO_UUID DatabaseId, LPCWSTR FilePath,
                                                   LPCWSTR ConnectString);
typedef HRESULT(WINAPI* PIBIO_STORAGE_GET_DATA_FORMAT_FN)(PWINBIO_PIPELINE Pipeline,
                                                           PWINBIO_UUID FormatId,
                                                           PWINBIO_VERSION Version);
typedef HRESULT(WINAPI* PIBIO_STORAGE_GET_DATABASE_SIZE_FN)(PWINBIO_PIPELINE Pipeline,
                                                             PSIZE_T AvailableRecordCount,
                                                             PSIZE_T TotalRecordCount);
typedef HRESULT(WINAPI* PIBIO_STORAGE_ADD_RECORD_FN)(PWINBIO_PIPELINE Pipeline,
                                                     PWINBIO_STORAGE_RECORD RecordContents);
typedef HRESULT(WINAPI* PIBIO_STORAGE_DELETE_RECORD_FN)(PWINBIO_PIPELINE Pipeline,
                                                        PWINBIO_IDENTITY Identity,
                                                        WINBIO_BIOMETRIC_SUBTYPE SubFactor);
// A query returns no records itself: the result set stays with the storage adapter, where
// FirstRecord and NextRecord move through it and GetCurrentRecord reads the one at hand.
typedef HRESULT(WINAPI* PIBIO_STORAGE_QUERY_BY_SUBJECT_FN)(PWINBIO_PIPELINE Pipeline,
                                                            PWINBIO_IDENTITY Identity,
                                                            WINBIO_BIOMETRIC_SUBTYPE SubFactor);
// The brackets make no array: as a parameter IndexVector is a plain pointer, and its length is
// known from IndexElementCount alone.
typedef HRESULT(WINAPI* PIBIO_STORAGE_QUERY_BY_CONTENT_FN)(PWINBIO_PIPELINE Pipeline,
                                                            WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                                            ULONG IndexVector[],
                                                            SIZE_T IndexElementCount);
typedef HRESULT(WINAPI* PIBIO_STORAGE_GET_RECORD_COUNT_FN)(PWINBIO_PIPELINE Pipeline,
                                                            PSIZE_T RecordCount);
typedef HRESULT(WINAPI* PIBIO_STORAGE_GET_CURRENT_RECORD_FN)(PWINBIO_PIPELINE Pipeline,
                                                              PWINBIO_STORAGE_RECORD RecordContents);
typedef HRESULT(WINAPI* PIBIO_STORAGE_QUERY_EXTENDED_INFO_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_STORAGE_INFO StorageInfo, SIZE_T StorageInfoSize);
typedef HRESULT(WINAPI* PIBIO_STORAGE_NOTIFY_DATABASE_CHANGE_FN)(PWINBIO_PIPELINE Pipeline,
                                                                  BOOLEAN RecordsAdded);
typedef HRESULT(WINAPI* PIBIO_STORAGE_RESERVED_1_FN)(PWINBIO_PIPELINE Pipeline,
                                                     PWINBIO_IDENTITY Identity,
                                                     PULONGLONG Reserved1, PULONGLONG Reserved2);
typedef HRESULT(WINAPI* PIBIO_STORAGE_RESERVED_2_FN)(PWINBIO_PIPELINE Pipeline,
                                                     PWINBIO_IDENTITY Identity);
typedef HRESULT(WINAPI* PIBIO_STORAGE_UPDATE_RECORD_BEGIN_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity, WINBIO_BIOMETRIC_SUBTYPE SubFactor,
    PWINBIO_STORAGE_RECORD RecordContents);
typedef HRESULT(WINAPI* PIBIO_STORAGE_UPDATE_RECORD_COMMIT_FN)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents);

// The 32-byte head and 30 slots make 32 + 30 * 8 = 272 bytes. The sensor has 280 and the engine
// 360, so the three tables differ in size as well as in Type.
typedef struct _WINBIO_STORAGE_INTERFACE {
    WINBIO_ADAPTER_INTERFACE_VERSION Version;
    WINBIO_ADAPTER_TYPE Type;
    SIZE_T Size;
    GUID AdapterId;
    PIBIO_PIPELINE_FN Attach;
    PIBIO_PIPELINE_FN Detach;
    PIBIO_PIPELINE_FN ClearContext;
    PIBIO_STORAGE_CREATE_DATABASE_FN CreateDatabase;
    PIBIO_STORAGE_DATABASE_FN EraseDatabase;
    PIBIO_STORAGE_DATABASE_FN OpenDatabase;
    // Closing names no database: the adapter has to know from the pipeline which one is open.
    PIBIO_PIPELINE_FN CloseDatabase;
    PIBIO_STORAGE_GET_DATA_FORMAT_FN GetDataFormat;
    PIBIO_STORAGE_GET_DATABASE_SIZE_FN GetDatabaseSize;
    PIBIO_STORAGE_ADD_RECORD_FN AddRecord;
    PIBIO_STORAGE_DELETE_RECORD_FN DeleteRecord;
    PIBIO_STORAGE_QUERY_BY_SUBJECT_FN QueryBySubject;
    PIBIO_STORAGE_QUERY_BY_CONTENT_FN QueryByContent;
    PIBIO_STORAGE_GET_RECORD_COUNT_FN GetRecordCount;
    PIBIO_PIPELINE_FN FirstRecord;
    PIBIO_PIPELINE_FN NextRecord;
    PIBIO_STORAGE_GET_CURRENT_RECORD_FN GetCurrentRecord;
    PIBIO_CONTROL_UNIT_FN ControlUnit;
    PIBIO_CONTROL_UNIT_FN ControlUnitPrivileged;
    PIBIO_NOTIFY_POWER_CHANGE_FN NotifyPowerChange;
    PIBIO_PIPELINE_FN PipelineInit;
    PIBIO_PIPELINE_FN PipelineCleanup;
    PIBIO_PIPELINE_FN Activate;
    PIBIO_PIPELINE_FN Deactivate;
    PIBIO_STORAGE_QUERY_EXTENDED_INFO_FN QueryExtendedInfo;
    PIBIO_STORAGE_NOTIFY_DATABASE_CHANGE_FN NotifyDatabaseChange;
    PIBIO_STORAGE_RESERVED_1_FN Reserved1;
    PIBIO_STORAGE_RESERVED_2_FN Reserved2;
    PIBIO_STORAGE_UPDATE_RECORD_BEGIN_FN UpdateRecordBegin;
    PIBIO_STORAGE_UPDATE_RECORD_COMMIT_FN UpdateRecordCommit;
} WINBIO_STORAGE_INTERFACE, *PWINBIO_STORAGE_INTERFACE;

// Exports of the three adapter libraries.
typedef HRESULT(WINAPI* PWBIO_QUERY_SENSOR_INTERFACE_FN)(PWINBIO_SENSOR_INTERFACE* SensorInterface);
// The caller passes the address of a pointer and the library sets it to its table. The slots in
// that table are code inside the library, so it has to stay loaded for as long as a pipeline uses
// them.
typedef HRESULT(WINAPI* PWBIO_QUERY_ENGINE_INTERFACE_FN)(PWINBIO_ENGINE_INTERFACE* EngineInterface);
typedef HRESULT(WINAPI* PWBIO_QUERY_STORAGE_INTERFACE_FN)(
    PWINBIO_STORAGE_INTERFACE* StorageInterface);

// ---------------------------------------------------------------------------
// Layout checks (Windows x64)
#define WBF_CHECK_SIZE(type, size) WBF_STATIC_ASSERT(sizeof(type) == (size), #type " size")
// The field may be a path into a nested structure, such as StandardDataBlock.Offset. The names are
// turned into text so that a failed check says which type and field moved.
#define WBF_CHECK_AT(type, field, off) \
    WBF_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

// BOOL is a 32-bit integer and BOOLEAN a single byte; mixing them up shifts what follows in a
// structure, or lets a callee write four bytes into one.
WBF_CHECK_SIZE(BOOL, 4);
WBF_CHECK_SIZE(BOOLEAN, 1);
// The Windows long types have 32 bits, while long on 64-bit Linux has 64. These checks stop a
// build in which ULONG or LONG is mapped to the compiler's own long there.
WBF_CHECK_SIZE(ULONG, 4);
WBF_CHECK_SIZE(LONG, 4);
WBF_CHECK_SIZE(HRESULT, 4);
// With pointer-sized types fixed at 8 bytes, a 32-bit build stops here and cannot produce tables
// with other offsets.
WBF_CHECK_SIZE(SIZE_T, 8);
WBF_CHECK_SIZE(HANDLE, 8);
WBF_CHECK_SIZE(LARGE_INTEGER, 8);
WBF_CHECK_SIZE(WBF_WCHAR, 2);

WBF_CHECK_SIZE(OVERLAPPED, 32);
WBF_CHECK_AT(OVERLAPPED, InternalHigh, 8);
#ifdef _WIN32
WBF_CHECK_AT(OVERLAPPED, Pointer, 16);  // the system's union has no name
#else
WBF_CHECK_AT(OVERLAPPED, u, 16);
#endif
WBF_CHECK_AT(OVERLAPPED, hEvent, 24);
WBF_CHECK_SIZE(SYSTEMTIME, 16);
WBF_CHECK_AT(SYSTEMTIME, wMilliseconds, 14);

WBF_CHECK_SIZE(GUID, 16);
WBF_CHECK_AT(GUID, Data2, 4);
WBF_CHECK_AT(GUID, Data3, 6);
WBF_CHECK_AT(GUID, Data4, 8);
WBF_CHECK_SIZE(WINBIO_VERSION, 8);
WBF_CHECK_SIZE(WINBIO_ADAPTER_INTERFACE_VERSION, 4);
WBF_CHECK_SIZE(WINBIO_REGISTERED_FORMAT, 4);
WBF_CHECK_SIZE(WINBIO_BIR_DATA, 8);
WBF_CHECK_AT(WINBIO_DATA, Data, 4);

WBF_CHECK_SIZE(WINBIO_BIR, 32);
WBF_CHECK_AT(WINBIO_BIR, StandardDataBlock, 8);
WBF_CHECK_AT(WINBIO_BIR, StandardDataBlock.Offset, 12);
WBF_CHECK_AT(WINBIO_BIR, VendorDataBlock, 16);
WBF_CHECK_AT(WINBIO_BIR, SignatureBlock, 24);
WBF_CHECK_SIZE(WINBIO_BIR_HEADER, 48);
WBF_CHECK_AT(WINBIO_BIR_HEADER, HeaderVersion, 2);
WBF_CHECK_AT(WINBIO_BIR_HEADER, DataFlags, 4);
WBF_CHECK_AT(WINBIO_BIR_HEADER, Type, 8);
WBF_CHECK_AT(WINBIO_BIR_HEADER, Subtype, 12);
WBF_CHECK_AT(WINBIO_BIR_HEADER, Purpose, 13);
WBF_CHECK_AT(WINBIO_BIR_HEADER, DataQuality, 14);
WBF_CHECK_AT(WINBIO_BIR_HEADER, CreationDate, 16);
WBF_CHECK_AT(WINBIO_BIR_HEADER, ValidityPeriod.BeginDate, 24);
WBF_CHECK_AT(WINBIO_BIR_HEADER, ValidityPeriod.EndDate, 32);
WBF_CHECK_AT(WINBIO_BIR_HEADER, BiometricDataFormat, 40);
WBF_CHECK_AT(WINBIO_BIR_HEADER, BiometricDataFormat.Type, 42);
WBF_CHECK_AT(WINBIO_BIR_HEADER, ProductId, 44);
WBF_CHECK_SIZE(WINBIO_BDB_ANSI_381_HEADER, 40);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, FormatIdentifier, 8);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, VersionNumber, 12);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, ProductId, 16);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, CaptureDeviceId, 20);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, HorizontalScanResolution, 24);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, VerticalImageResolution, 30);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, ElementCount, 32);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, PixelDepth, 34);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, ImageCompressionAlg, 35);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_HEADER, Reserved, 36);
WBF_CHECK_SIZE(WINBIO_BDB_ANSI_381_RECORD, 16);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_RECORD, Position, 8);
WBF_CHECK_AT(WINBIO_BDB_ANSI_381_RECORD, Reserved, 13);
// Ties the two structures together: image data that directly follows them begins at byte 56.
WBF_STATIC_ASSERT(sizeof(WINBIO_BDB_ANSI_381_HEADER) + sizeof(WINBIO_BDB_ANSI_381_RECORD) == 56,
                  "ANSI 381 header and record");

WBF_CHECK_SIZE(WINBIO_CAPTURE_PARAMETERS, 32);
WBF_CHECK_AT(WINBIO_CAPTURE_PARAMETERS, Purpose, 4);
WBF_CHECK_AT(WINBIO_CAPTURE_PARAMETERS, Format, 6);
WBF_CHECK_AT(WINBIO_CAPTURE_PARAMETERS, Format.Type, 8);
WBF_CHECK_AT(WINBIO_CAPTURE_PARAMETERS, VendorFormat, 12);
WBF_CHECK_AT(WINBIO_CAPTURE_PARAMETERS, Flags, 28);
WBF_CHECK_AT(WINBIO_CAPTURE_DATA, WinBioHresult, 4);
WBF_CHECK_AT(WINBIO_CAPTURE_DATA, SensorStatus, 8);
WBF_CHECK_AT(WINBIO_CAPTURE_DATA, RejectDetail, 12);
WBF_CHECK_AT(WINBIO_CAPTURE_DATA, CaptureData.Size, 16);
WBF_CHECK_AT(WINBIO_CAPTURE_DATA, CaptureData.Data, 20);
WBF_CHECK_SIZE(WINBIO_BLANK_PAYLOAD, 8);
WBF_CHECK_SIZE(WINBIO_DIAGNOSTICS, 20);
WBF_CHECK_AT(WINBIO_DIAGNOSTICS, SensorStatus, 8);
WBF_CHECK_AT(WINBIO_DIAGNOSTICS, VendorDiagnostics.Data, 16);
WBF_CHECK_SIZE(WINBIO_SENSOR_ATTRIBUTES, 1580);
WBF_CHECK_AT(WINBIO_SENSOR_ATTRIBUTES, WbdiVersion, 8);
WBF_CHECK_AT(WINBIO_SENSOR_ATTRIBUTES, SensorType, 16);
WBF_CHECK_AT(WINBIO_SENSOR_ATTRIBUTES, Capabilities, 24);
WBF_CHECK_AT(WINBIO_SENSOR_ATTRIBUTES, ManufacturerName, 28);
WBF_CHECK_AT(WINBIO_SENSOR_ATTRIBUTES, ModelName, 540);
WBF_CHECK_AT(WINBIO_SENSOR_ATTRIBUTES, SerialNumber, 1052);
WBF_CHECK_AT(WINBIO_SENSOR_ATTRIBUTES, FirmwareVersion, 1564);
WBF_CHECK_AT(WINBIO_SENSOR_ATTRIBUTES, SupportedFormatEntries, 1572);
WBF_CHECK_AT(WINBIO_SENSOR_ATTRIBUTES, SupportedFormat, 1576);
WBF_CHECK_SIZE(WINBIO_SECURE_CONNECTION_PARAMS, 8);
WBF_CHECK_AT(WINBIO_SECURE_CONNECTION_PARAMS, Flags, 6);
WBF_CHECK_SIZE(WINBIO_SECURE_CONNECTION_DATA, 20);
WBF_CHECK_AT(WINBIO_SECURE_CONNECTION_DATA, IntermediateCA2Size, 16);

WBF_CHECK_SIZE(WINBIO_IDENTITY, 76);
WBF_CHECK_AT(WINBIO_IDENTITY, Value, 4);
WBF_CHECK_AT(WINBIO_IDENTITY, Value.AccountSid.Data, 8);
WBF_CHECK_SIZE(WINBIO_STORAGE_RECORD, 64);
WBF_CHECK_AT(WINBIO_STORAGE_RECORD, SubFactor, 8);
WBF_CHECK_AT(WINBIO_STORAGE_RECORD, IndexVector, 16);
WBF_CHECK_AT(WINBIO_STORAGE_RECORD, IndexElementCount, 24);
WBF_CHECK_AT(WINBIO_STORAGE_RECORD, TemplateBlob, 32);
WBF_CHECK_AT(WINBIO_STORAGE_RECORD, PayloadBlob, 48);
WBF_CHECK_AT(WINBIO_STORAGE_RECORD, PayloadBlobSize, 56);
WBF_CHECK_SIZE(WINBIO_PIPELINE, 80);
WBF_CHECK_AT(WINBIO_PIPELINE, SensorInterface, 24);
WBF_CHECK_AT(WINBIO_PIPELINE, EngineInterface, 32);
WBF_CHECK_AT(WINBIO_PIPELINE, StorageInterface, 40);
WBF_CHECK_AT(WINBIO_PIPELINE, SensorContext, 48);
WBF_CHECK_AT(WINBIO_PIPELINE, StorageContext, 64);
WBF_CHECK_AT(WINBIO_PIPELINE, FrameworkInterface, 72);

WBF_CHECK_SIZE(WINBIO_EXTENDED_SENSOR_INFO, 1080);
WBF_CHECK_AT(WINBIO_EXTENDED_SENSOR_INFO, Specific, 8);
WBF_CHECK_SIZE(WINBIO_EXTENDED_ENGINE_INFO, 36);
WBF_CHECK_AT(WINBIO_EXTENDED_ENGINE_INFO, Specific.Fingerprint.EnrollmentRequirements, 12);
WBF_CHECK_AT(WINBIO_EXTENDED_ENGINE_INFO, Specific.Fingerprint.EnrollmentRequirements.RightEdge,
             32);
WBF_CHECK_SIZE(WINBIO_EXTENDED_STORAGE_INFO, 12);
WBF_CHECK_SIZE(WINBIO_EXTENDED_ENROLLMENT_PARAMETERS, 16);
WBF_CHECK_AT(WINBIO_EXTENDED_ENROLLMENT_PARAMETERS, SubFactor, 8);
WBF_CHECK_SIZE(WINBIO_EXTENDED_ENROLLMENT_STATUS, 376);
WBF_CHECK_AT(WINBIO_EXTENDED_ENROLLMENT_STATUS, Factor, 12);
WBF_CHECK_AT(WINBIO_EXTENDED_ENROLLMENT_STATUS, SubFactor, 16);
WBF_CHECK_AT(WINBIO_EXTENDED_ENROLLMENT_STATUS, Specific, 24);

// The head is checked field by field on the sensor table; for the other two, Attach at 32 shows
// that the head has the same length.
WBF_CHECK_AT(WINBIO_SENSOR_INTERFACE, Type, 4);
WBF_CHECK_AT(WINBIO_SENSOR_INTERFACE, Size, 8);
WBF_CHECK_AT(WINBIO_SENSOR_INTERFACE, AdapterId, 16);
WBF_CHECK_AT(WINBIO_SENSOR_INTERFACE, Attach, 32);
// Slot offsets are written as 32 + 8 * index, counted from zero: PushDataToEngine is the 13th
// slot, index 12, at 128. The total size would not notice two slots that changed places, while a
// pinned slot shows it when it moves.
WBF_CHECK_AT(WINBIO_SENSOR_INTERFACE, PushDataToEngine, 32 + 8 * 12);
WBF_CHECK_AT(WINBIO_SENSOR_INTERFACE, ConnectSecure, 32 + 8 * 27);
WBF_CHECK_SIZE(WINBIO_SENSOR_INTERFACE, 280);
WBF_CHECK_AT(WINBIO_ENGINE_INTERFACE, Attach, 32);
WBF_CHECK_AT(WINBIO_ENGINE_INTERFACE, CommitEnrollment, 32 + 8 * 17);
WBF_CHECK_AT(WINBIO_ENGINE_INTERFACE, QueryExtendedInfo, 32 + 8 * 27);
// Index 40 is the last slot: 32 + 320 = 352, and its 8 bytes end at the table size of 360.
WBF_CHECK_AT(WINBIO_ENGINE_INTERFACE, IdentifyFeatureSetAuthenticated, 32 + 8 * 40);
WBF_CHECK_SIZE(WINBIO_ENGINE_INTERFACE, 360);
WBF_CHECK_AT(WINBIO_STORAGE_INTERFACE, Attach, 32);
WBF_CHECK_AT(WINBIO_STORAGE_INTERFACE, AddRecord, 32 + 8 * 9);
WBF_CHECK_AT(WINBIO_STORAGE_INTERFACE, GetCurrentRecord, 32 + 8 * 16);
WBF_CHECK_AT(WINBIO_STORAGE_INTERFACE, UpdateRecordCommit, 32 + 8 * 29);
WBF_CHECK_SIZE(WINBIO_STORAGE_INTERFACE, 272);
