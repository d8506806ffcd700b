// Attach and Detach, the pipeline hooks, and Activate/Deactivate.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/adapter_log.h"
#include "foundation/log.h"
#include "foundation/request_wait.h"
#include "sensor_context.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

constexpr const char* kAttach = "SensorAdapterAttach";
constexpr const char* kDetach = "SensorAdapterDetach";
constexpr const char* kClearContext = "SensorAdapterClearContext";
constexpr const char* kPipelineInit = "SensorAdapterPipelineInit";
constexpr const char* kPipelineCleanup = "SensorAdapterPipelineCleanup";
constexpr const char* kActivate = "SensorAdapterActivate";
constexpr const char* kDeactivate = "SensorAdapterDeactivate";

// Runs on a zeroed context. m_CaptureDataSize is set although no buffer exists yet: the first
// StartCapture allocates that many bytes.
void SetAttachValues(WINIBIO_SENSOR_CONTEXT& context) {
    context.m_ConnectionDataSize = kConnectionDataSize;
    context.m_bCheckTemplateFull = TRUE;
    context.m_bCaptureDone = FALSE;
    context.m_CaptureDataStatus = kNoCaptureStatus;
    context.m_AttributesSize = kAttributesAnswerSize;
    context.m_CaptureDataSize = kCaptureBufferSize;
}

HRESULT CreateContext(PWINBIO_PIPELINE pipeline) {
    if (pipeline == nullptr) {
        return E_POINTER;
    }
    if (pipeline->SensorContext != nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // The zeroed memory matters: a null m_CaptureData tells StartCapture to allocate and
    // FinishCapture that nothing was started, and a zero m_Format makes ChooseCaptureFormat ask
    // the engine.
    auto* context = static_cast<WINIBIO_SENSOR_CONTEXT*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WINIBIO_SENSOR_CONTEXT)));
    if (context == nullptr) {
        return E_OUTOFMEMORY;
    }
    // Manual-reset and initially unsignalled. The service waits on the lent OVERLAPPED before
    // FinishCapture does, and an auto-reset event would lose its signal to that first wait.
    context->m_Overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (context->m_Overlapped.hEvent == nullptr) {
        HeapFree(GetProcessHeap(), 0, context);
        return E_OUTOFMEMORY;
    }
    SetAttachValues(*context);
    // Published last, so a failed Attach leaves SensorContext null and can be tried again.
    pipeline->SensorContext = context;
    return S_OK;
}

// A capture still running in the driver owns the capture buffer and the
// OVERLAPPED: it is cancelled and waited for before either goes away, so the
// driver never writes into freed memory.
void EndOutstandingCapture(PWINBIO_PIPELINE pipeline, WINIBIO_SENSOR_CONTEXT& context) {
    if (!IsRequestOutstanding(context.m_Overlapped)) {
        return;
    }
    CancelIoEx(pipeline->SensorHandle, &context.m_Overlapped);
    DWORD transferred = 0;
    WaitForRequest(pipeline->SensorHandle, context.m_Overlapped, &transferred);
}

void DestroyContext(PWINBIO_PIPELINE pipeline) {
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    // Has to come first: the wait inside needs the event, and the driver may still be writing to
    // the capture buffer, both of which are released below.
    EndOutstandingCapture(pipeline, *context);
    const size_t attributesSize =
        std::min<size_t>(context->m_AttributesSize, sizeof(context->m_Attributes));
    std::memset(&context->m_Attributes, 0, attributesSize);
    context->m_AttributesSize = 0;
    CloseHandle(context->m_Overlapped.hEvent);
    // Each block goes back to the allocator it came from: the capture buffer is made with calloc
    // in StartCapture, the context with HeapAlloc. A buffer that was never allocated is null,
    // which free accepts.
    std::free(context->m_CaptureData);
    std::free(context->m_pSampleBuffer);
    HeapFree(GetProcessHeap(), 0, context);
    // A second Detach now finds no context and returns WINBIO_E_INVALID_DEVICE_STATE instead of
    // freeing twice, and a new Attach is accepted.
    pipeline->SensorContext = nullptr;
}

// Backs Activate. It changes only fields in the context, sends nothing to the driver and needs
// both a context and a valid sensor handle.
HRESULT ResetCaptureState(PWINBIO_PIPELINE pipeline) {
    if (pipeline == nullptr) {
        return E_POINTER;
    }
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context == nullptr || pipeline->SensorHandle == INVALID_HANDLE_VALUE) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // The chosen format, the attributes and the buffers survive an activation.
    context->m_bCheckTemplateFull = TRUE;
    // Drops the verdict of the previous capture, so the state reads as it did right after Attach.
    context->m_bCaptureDone = FALSE;
    context->m_CaptureDataStatus = kNoCaptureStatus;
    context->m_Purpose = 0;
    return S_OK;
}

// Backs Deactivate. Unlike Activate it succeeds without a context or a buffer, so calling it twice
// does no harm.
HRESULT ReleaseCaptureBuffer(PWINBIO_PIPELINE pipeline) {
    if (pipeline == nullptr) {
        return E_POINTER;
    }
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context != nullptr && context->m_CaptureData != nullptr) {
        // The driver may still hold this buffer, so the capture must end before the free. The
        // context and its event stay for the next activation.
        EndOutstandingCapture(pipeline, *context);
        std::free(context->m_CaptureData);
        // With the pointer null, FinishCapture reports WINBIO_E_NO_CAPTURE_DATA instead of
        // waiting, and the next StartCapture allocates a new buffer.
        context->m_CaptureData = nullptr;
        context->m_CaptureDataReturned = 0;
    }
    return S_OK;
}

}  // namespace

HRESULT WINAPI SensorAdapterAttach(PWINBIO_PIPELINE Pipeline) {
    return GuardSlot([&] {
        // Every Attach opens its own log file, also one that then fails; the
        // context keeps it until Detach.
        const AdapterLogTicket logFile = OpenAdapterLog("Sensor");
        QLOG(LOG_LEVEL_TRACE, kAttach, "->");
        QLOG(LOG_LEVEL_TRACE, kAttach, "SensorAdapter build time = %s %s", __DATE__, __TIME__);
        const HRESULT hr = CreateContext(Pipeline);
        if (SUCCEEDED(hr)) {
            Pipeline->SensorContext->m_LogFile = logFile;
        }
        QLOG(LOG_LEVEL_TRACE, kAttach, "hr: %#x", HrText(hr));
        if (FAILED(hr)) {
            CloseAdapterLog(logFile);
        }
        return hr;
    });
}

HRESULT WINAPI SensorAdapterDetach(PWINBIO_PIPELINE Pipeline) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kDetach, "->");
        HRESULT hr = E_POINTER;
        AdapterLogTicket logFile = 0;
        if (Pipeline != nullptr) {
            if (Pipeline->SensorContext == nullptr) {
                return WINBIO_E_INVALID_DEVICE_STATE;  // no exit line without a context
            }
            logFile = Pipeline->SensorContext->m_LogFile;
            DestroyContext(Pipeline);
            hr = S_OK;
        }
        QLOG(LOG_LEVEL_TRACE, kDetach, "hr: %#x", HrText(hr));
        CloseAdapterLog(logFile);  // after the unit's last line
        return hr;
    });
}

// Only validates the pipeline and its context; the stored format, buffers and capture state stay
// as they are.
HRESULT WINAPI SensorAdapterClearContext(PWINBIO_PIPELINE Pipeline) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kClearContext, "->");
        HRESULT hr = S_OK;
        if (Pipeline == nullptr) {
            hr = E_POINTER;
        } else if (Pipeline->SensorContext == nullptr) {
            hr = WINBIO_E_INVALID_DEVICE_STATE;
        }
        QLOG(LOG_LEVEL_TRACE, kClearContext, "hr: %#x", HrText(hr));
        return hr;
    });
}

// There is nothing to set up for the pipeline: the context is made in Attach, so this and the
// cleanup hook below only reject a null pipeline.
HRESULT WINAPI SensorAdapterPipelineInit(PWINBIO_PIPELINE Pipeline) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kPipelineInit, "->");
        const HRESULT hr = Pipeline == nullptr ? E_POINTER : S_OK;
        QLOG(LOG_LEVEL_TRACE, kPipelineInit, "hr: %#x", HrText(hr));
        return hr;
    });
}

HRESULT WINAPI SensorAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kPipelineCleanup, "->");
        const HRESULT hr = Pipeline == nullptr ? E_POINTER : S_OK;
        QLOG(LOG_LEVEL_TRACE, kPipelineCleanup, "hr: %#x", HrText(hr));
        return hr;
    });
}

HRESULT WINAPI SensorAdapterActivate(PWINBIO_PIPELINE Pipeline) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kActivate, "->");
        const HRESULT hr = ResetCaptureState(Pipeline);
        QLOG(LOG_LEVEL_TRACE, kActivate, "hr: %#x", HrText(hr));
        return hr;
    });
}

// Leaves the context attached and the chosen format in place, so a later capture does not ask the
// engine again.
HRESULT WINAPI SensorAdapterDeactivate(PWINBIO_PIPELINE Pipeline) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kDeactivate, "->");
        const HRESULT hr = ReleaseCaptureBuffer(Pipeline);
        QLOG(LOG_LEVEL_TRACE, kDeactivate, "hr: %#x", HrText(hr));
        return hr;
    });
}
