// The engine adapter's per-pipeline state, reached through Pipeline->EngineContext.
// Allocated zero-filled from the process heap at Attach, freed at Detach.
#pragma once

#include <cstdint>
#include <type_traits>

#include "wbf.h"

struct _WINIBIO_ENGINE_CONTEXT {
    ULONG m_bEnrolling;            // 1 while an enrollment is open on the chip
    UCHAR m_EnrollNonce[32];       // nonce of the current authenticated enrollment
    HRESULT m_AuthenticateResult;  // result of the last authenticated begin
    ULONG m_AuthenticateFlag;      // 1 once an authenticated enrollment has begun
    UCHAR m_Authentication[32];    // authentication value of the last authenticated identify
    UCHAR m_SampleHint;            // enroll count minus one
    UCHAR m_EnrollUpdateCount;     // enrollment updates still missing
    ULONG m_Fingers;               // template slots on the chip
    ULONG m_bHostUuid;             // template table entries carry the enrolling host's UUID
    PUCHAR m_pFwTemplate;          // m_FwTemplateSize bytes for the chip's template table
    ULONG m_FwTemplateSize;        // m_Fingers x 52 (host UUID) or x 35
    OVERLAPPED m_Overlapped;       // the pass-through requests' OVERLAPPED
    uint64_t m_LogFile;            // the log file this unit's Attach opened, closed at Detach
};

// Zero-filled heap memory is a valid context: no constructors, no hidden state.
static_assert(std::is_trivial_v<WINIBIO_ENGINE_CONTEXT>);
static_assert(std::is_standard_layout_v<WINIBIO_ENGINE_CONTEXT>);
