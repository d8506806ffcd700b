// The per-pipeline state of the sensor adapter. Allocated zero-filled from the
// process heap by Attach and freed by Detach; a plain struct so that a zeroed
// block is a valid object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/messages.h"
#include "foundation/overlapped_state.h"
#include "wbf.h"

// Room for any sample a capture answer can hold, so the exported copy never has
// to grow.
inline constexpr size_t kSampleCopySize = kCaptureSampleRoom;

struct _WINIBIO_SENSOR_CONTEXT {
    ULONG m_ConnectionDataSize;
    UCHAR m_ConnectionData[kConnectionDataSize];  // secure-connection answer, lent out
    WINBIO_BIR_PURPOSE m_Purpose;                 // purpose of the current capture
    BOOL m_bCheckTemplateFull;                    // next enrollment capture asks the chip for room
    BOOL m_bCaptureDone;                          // a capture completed since Activate
    UCHAR m_CaptureDataStatus;                    // status byte of the last completed capture
    WINBIO_SENSOR_ATTRIBUTES m_Attributes;
    ULONG m_AttributesSize;
    PUCHAR m_CaptureData;  // m_CaptureDataSize bytes from malloc, or null
    ULONG m_CaptureDataSize;
    ULONG m_CaptureDataReturned;        // bytes the last completed capture returned (<= size)
    WINBIO_REGISTERED_FORMAT m_Format;  // (0, 0) until chosen
    WINBIO_UUID m_VendorFormat;
    PUCHAR m_pSampleBuffer;   // kSampleCopySize bytes from malloc, or null
    OVERLAPPED m_Overlapped;  // shared by every overlapped request of the pipeline
    uint64_t m_LogFile;       // the log file this unit's Attach opened, closed at Detach
};

static_assert(std::is_trivial_v<WINIBIO_SENSOR_CONTEXT> &&
                  std::is_standard_layout_v<WINIBIO_SENSOR_CONTEXT>,
              "the context is a zero-filled heap block");
static_assert(offsetof(WINIBIO_SENSOR_CONTEXT, m_ConnectionData) %
                      alignof(WINBIO_SECURE_CONNECTION_DATA) ==
                  0,
              "the connection data is handed out as WINBIO_SECURE_CONNECTION_DATA");

// Values a context takes at Attach and again at Activate.
inline constexpr UCHAR kNoCaptureStatus = kCaptureStatusNoData;
