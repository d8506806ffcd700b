// Attach and Detach, and the pipeline slots that change no state or only reset
// the enrollment state.

#include <cstdlib>

#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/adapter_log.h"
#include "foundation/driver_request.h"
#include "foundation/enroll_parameters.h"
#include "foundation/messages.h"

namespace {

// Asks the chip for its enrollment parameters. A driver that does not know the
// request gets the defaults, which is not an error; any other failure fails the
// Attach, since the defaults would misjudge a chip that has other parameters.
HRESULT ReadEnrollParametersOrDefaults(HANDLE sensor, const char* function,
                                       EnrollParameters& parameters) {
    // Known and Unsupported both return S_OK, so the caller uses `parameters` without asking where
    // the values came from. Only Failed breaks out of the switch and reaches the driver failure
    // report below.
    switch (ReadEnrollParameters(sensor, parameters)) {
        case EnrollParametersAnswer::Known:
            return S_OK;
        case EnrollParametersAnswer::Unsupported:
            QLOG(LOG_LEVEL_TRACE, function,
                 "not support GetEnrollNum IoControl. Using default enroll count: %d finger "
                 "numbers: %d. LastErr: %d",
                 parameters.enrollCount, parameters.fingers, static_cast<int>(GetLastError()));
            return S_OK;
        case EnrollParametersAnswer::Failed:
            break;
    }
    return ReportDriverFailure(function, __LINE__, "GetEnrollNum");
}

// Releases a context at any stage of its construction: the null tests let AttachContext call it
// before the event or the template buffer exists. Each resource goes back to the allocator it came
// from, malloc to free and HeapAlloc to HeapFree. The context itself goes last because the other
// two pointers are read out of it.
void FreeContext(WINIBIO_ENGINE_CONTEXT* context) {
    if (context->m_pFwTemplate != nullptr) {
        std::free(context->m_pFwTemplate);
    }
    if (context->m_Overlapped.hEvent != nullptr) {
        CloseHandle(context->m_Overlapped.hEvent);
    }
    HeapFree(GetProcessHeap(), 0, context);
}

// Builds the context completely before the pipeline sees it. Every failure after the allocation
// frees the partial context and leaves `Pipeline->EngineContext` null, so a failed Attach can be
// tried again and needs no Detach.
HRESULT AttachContext(PWINBIO_PIPELINE Pipeline, const char* function) {
    if (Pipeline == nullptr) {
        return E_POINTER;
    }
    // Refuses a second Attach, which would overwrite the pointer to the first context and leak it.
    if (Pipeline->EngineContext != nullptr || Pipeline->EngineHandle != INVALID_HANDLE_VALUE) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // The zero fill is what FreeContext relies on: members not yet set read as null. It also
    // starts the enrollment fields at zero.
    auto* context = static_cast<WINIBIO_ENGINE_CONTEXT*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WINIBIO_ENGINE_CONTEXT)));
    if (context == nullptr) {
        return E_OUTOFMEMORY;
    }
    // A manual-reset event, initially not signaled, with no name and default security.
    context->m_Overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (context->m_Overlapped.hEvent == nullptr) {
        FreeContext(context);
        return E_OUTOFMEMORY;
    }

    EnrollParameters parameters{};
    if (const HRESULT hr =
            ReadEnrollParametersOrDefaults(Pipeline->SensorHandle, function, parameters);
        FAILED(hr)) {
        FreeContext(context);
        return hr;
    }
    // The finger count and the host UUID flag are kept together with the table size because they
    // determine it. Ten fingers give 10 * 35 = 350 bytes without host UUIDs and 10 * 52 = 520
    // bytes with them.
    context->m_Fingers = parameters.fingers;
    context->m_bHostUuid = parameters.hostUuid ? 1 : 0;
    context->m_FwTemplateSize =
        static_cast<ULONG>(FwTemplateTableSize(parameters.fingers, parameters.hostUuid));
    // The hint is one less than the chip's enroll count: the default count of 13 is stored as 12.
    // EngineAdapterQuerySampleHint and the extended information both report this stored value.
    context->m_SampleHint = static_cast<UCHAR>(parameters.enrollCount - 1);
    QLOG(LOG_LEVEL_TRACE, function, "EnrollCount: %d m_Fingers: %d m_FwTemplateSize: %d",
         parameters.enrollCount, static_cast<int>(context->m_Fingers),
         static_cast<int>(context->m_FwTemplateSize));

    // A chip without template slots still gets a buffer: malloc(0) may answer null.
    context->m_pFwTemplate = static_cast<PUCHAR>(
        std::malloc(context->m_FwTemplateSize != 0 ? context->m_FwTemplateSize : 1));
    if (context->m_pFwTemplate == nullptr) {
        QLOG(LOG_LEVEL_ERROR, function, "alloc m_pFwTemplate memory failed. GetLastError:%d",
             static_cast<int>(GetLastError()));
        FreeContext(context);
        return E_OUTOFMEMORY;
    }

    // The pipeline owns the context from here until DetachContext frees it.
    Pipeline->EngineContext = context;
    Pipeline->EngineHandle = INVALID_HANDLE_VALUE;
    return S_OK;
}

// Undoes AttachContext. Clearing the pointer after the free makes a second Detach fail with
// WINBIO_E_INVALID_DEVICE_STATE instead of freeing twice, and restores the null context and
// invalid handle that the next Attach requires.
HRESULT DetachContext(PWINBIO_PIPELINE Pipeline) {
    if (Pipeline == nullptr) {
        return E_POINTER;
    }
    if (Pipeline->EngineContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    FreeContext(Pipeline->EngineContext);
    Pipeline->EngineContext = nullptr;
    Pipeline->EngineHandle = INVALID_HANDLE_VALUE;
    return S_OK;
}

// The slots that need only the pipeline, and the context when `needsContext`.
HRESULT CheckPipeline(PWINBIO_PIPELINE Pipeline, bool needsContext) {
    if (Pipeline == nullptr) {
        return E_POINTER;
    }
    if (needsContext && Pipeline->EngineContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    return S_OK;
}

// Shared body of the slots that change no state: the result of CheckPipeline is the result of the
// slot.
HRESULT LoggedPipelineSlot(const char* function, PWINBIO_PIPELINE Pipeline, bool needsContext) {
    ENGINE_LOG_ENTRY(function);
    const HRESULT hr = CheckPipeline(Pipeline, needsContext);
    ENGINE_LOG_EXIT(function, hr);
    return hr;
}

// Any enrollment state back to Idle.
void EndEnrollment(WINIBIO_ENGINE_CONTEXT& context) {
    context.m_bEnrolling = 0;
    context.m_AuthenticateResult = S_OK;
    context.m_AuthenticateFlag = 0;
}

// A slot that needs the context and ends any enrollment state.
HRESULT EnrollmentEndingSlot(const char* function, PWINBIO_PIPELINE Pipeline) {
    ENGINE_LOG_ENTRY(function);
    const HRESULT hr = CheckPipeline(Pipeline, true);
    if (SUCCEEDED(hr)) {
        EndEnrollment(*Pipeline->EngineContext);
    }
    ENGINE_LOG_EXIT(function, hr);
    return hr;
}

}  // namespace

HRESULT EngineAdapterAttach(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "EngineAdapterAttach";
    // The context keeps this Attach's log file until Detach.
    const AdapterLogTicket logFile = OpenAdapterLog("Engine");
    ENGINE_LOG_ENTRY(kFn);
    QLOG(LOG_LEVEL_TRACE, kFn, "EngineAdapter build time = %s %s", __DATE__, __TIME__);
    const HRESULT hr = AttachContext(Pipeline, kFn);
    if (SUCCEEDED(hr)) {
        Pipeline->EngineContext->m_LogFile = logFile;
    }
    ENGINE_LOG_EXIT(kFn, hr);
    if (FAILED(hr)) {
        CloseAdapterLog(logFile);
    }
    return hr;
}

HRESULT EngineAdapterDetach(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "EngineAdapterDetach";
    ENGINE_LOG_ENTRY(kFn);
    const AdapterLogTicket logFile = Pipeline != nullptr && Pipeline->EngineContext != nullptr
                                         ? Pipeline->EngineContext->m_LogFile
                                         : 0;
    const HRESULT hr = DetachContext(Pipeline);
    ENGINE_LOG_EXIT(kFn, hr);
    CloseAdapterLog(logFile);  // after the unit's last line
    return hr;
}

// The service begins every enrollment with ClearContext and ends an aborted
// one with it, while a unit stays active as long as any session is open: the
// enrollment state ends here, else one failed authenticated begin blocked
// every later enrollment of the unit. A failed authenticated begin still
// refuses the CreateEnrollment of its own begin, which follows it without a
// ClearContext between.
HRESULT EngineAdapterClearContext(PWINBIO_PIPELINE Pipeline) {
    return EnrollmentEndingSlot("EngineAdapterClearContext", Pipeline);
}

// Succeeds before Attach as well, since only a null pipeline is refused.
HRESULT EngineAdapterPipelineInit(PWINBIO_PIPELINE Pipeline) {
    return LoggedPipelineSlot("EngineAdapterPipelineInit", Pipeline, false);
}

HRESULT EngineAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline) {
    return LoggedPipelineSlot("EngineAdapterPipelineCleanup", Pipeline, false);
}

HRESULT EngineAdapterDeactivate(PWINBIO_PIPELINE Pipeline) {
    return LoggedPipelineSlot("EngineAdapterDeactivate", Pipeline, false);
}

HRESULT EngineAdapterRefreshCache(PWINBIO_PIPELINE Pipeline) {
    return LoggedPipelineSlot("EngineAdapterRefreshCache", Pipeline, false);
}

HRESULT EngineAdapterActivate(PWINBIO_PIPELINE Pipeline) {
    return EnrollmentEndingSlot("EngineAdapterActivate", Pipeline);
}
