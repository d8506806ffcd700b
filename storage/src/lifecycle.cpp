// Attach, Detach and ClearContext.
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/adapter_log.h"
#include "foundation/driver_request.h"
#include "foundation/enroll_parameters.h"
#include "foundation/hex_text.h"
#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "database_slot.h"
#include "storage_context.h"
#include "storage_slots.h"

namespace {

constexpr const char* kAttach = "StorageAdapterAttach";

// Also serves a half-built context, since free accepts null for a buffer that was not allocated
// yet. The buffers go first because their pointers live in the context, and each block returns to
// the allocator it came from: calloc with free, HeapAlloc with HeapFree. The context was built by
// placement new, so its destructor has to be called by hand.
void FreeContext(WINIBIO_STORAGE_CONTEXT* context) {
    std::free(context->m_pFwTemplate);
    std::free(context->m_Database);
    context->~WINIBIO_STORAGE_CONTEXT();
    HeapFree(GetProcessHeap(), 0, context);
}

// A chip without template slots still gets a buffer: malloc(0) may answer null.
PUCHAR AllocateZeroed(size_t size) {
    return static_cast<PUCHAR>(std::calloc(size != 0 ? size : 1, 1));
}

HRESULT LearnChip(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context) {
    EnrollParameters parameters{};
    switch (ReadEnrollParameters(sensor, parameters)) {
        case EnrollParametersAnswer::Known:
            break;
        case EnrollParametersAnswer::Unsupported:
            QLOG(LOG_LEVEL_TRACE, kAttach,
                 "not support GetEnrollNum IoControl. Using default finger numbers: %d. LastErr: "
                 "%d",
                 static_cast<int>(kDefaultFingerCount), static_cast<int>(GetLastError()));
            context.m_bLayoutAssumed = 1;
            break;
        case EnrollParametersAnswer::Failed:
            // The default 10 slots on a chip with more would cut the file at the
            // next save and drop the templates beyond them at the next open.
            return ReportDriverFailure(kAttach, __LINE__, "GetEnrollNum");
    }
    context.m_Fingers = parameters.fingers;
    context.m_bHostUuid = parameters.hostUuid ? 1 : 0;
    if (context.m_bHostUuid != 0) {
        std::memset(context.m_HostUuid, 0, sizeof(context.m_HostUuid));
        // Part of a UUID would make this host's templates look foreign, and
        // opening the database would then drop their records.
        if (!IssueSync(sensor, IOCTL_VENDOR_GETHOSTUUID, nullptr, 0, context.m_HostUuid,
                       sizeof(context.m_HostUuid), nullptr, sizeof(context.m_HostUuid))) {
            return ReportDriverFailure(kAttach, __LINE__, "GetHostUuid");
        }
        char text[kHostUuidTextSize];
        FormatHostUuid(context.m_HostUuid, text);
        QLOG(LOG_LEVEL_TRACE, kAttach, "HostUuid: %s", text);
    }
    context.m_FwTemplateSize =
        static_cast<ULONG>(FwTemplateTableSize(context.m_Fingers, context.m_bHostUuid != 0));
    QLOG(LOG_LEVEL_TRACE, kAttach, "m_Fingers: %d m_FwTemplateSize: %d",
         static_cast<int>(context.m_Fingers), static_cast<int>(context.m_FwTemplateSize));
    return S_OK;
}

// On failure a buffer that was already allocated stays in the context, and Attach releases it
// through FreeContext.
HRESULT AllocateBuffers(WINIBIO_STORAGE_CONTEXT& context) {
    context.m_pFwTemplate = AllocateZeroed(context.m_FwTemplateSize);
    if (context.m_pFwTemplate == nullptr) {
        QLOG(LOG_LEVEL_ERROR, kAttach, "alloc m_pFwTemplate memory failed. GetLastError:%d",
             static_cast<int>(GetLastError()));
        return E_OUTOFMEMORY;
    }
    // One slot for each finger, so a DatabaseImage over this buffer has as many slots as the chip
    // has places: 10 fingers give 10 slots.
    context.m_DatabaseSize = static_cast<ULONG>(context.m_Fingers * kDatabaseSlotSize);
    context.m_Database = AllocateZeroed(context.m_DatabaseSize);
    if (context.m_Database == nullptr) {
        QLOG(LOG_LEVEL_ERROR, kAttach, "alloc m_Database memory failed. GetLastError:%d",
             static_cast<int>(GetLastError()));
        return E_OUTOFMEMORY;
    }
    // A query selects at most every slot: the result set never grows after this.
    context.m_QueryResult.reserve(context.m_Fingers);
    return S_OK;
}

// Builds the context completely before the pipeline sees it. A failed attach therefore leaves the
// pipeline as it was, and it can be tried again.
HRESULT Attach(PWINBIO_PIPELINE pipeline) {
    if (pipeline == nullptr) {
        return E_POINTER;
    }
    // Both fields must be in their unattached state. A second attach would otherwise overwrite the
    // pointer to a live context and lose it.
    if (pipeline->StorageContext != nullptr || pipeline->StorageHandle != INVALID_HANDLE_VALUE) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WINIBIO_STORAGE_CONTEXT));
    if (block == nullptr) {
        return E_OUTOFMEMORY;
    }
    // HeapAlloc yields raw memory only. The context has members with constructors, such as the
    // result vector, so it must be constructed in place before use.
    auto* context = new (block) WINIBIO_STORAGE_CONTEXT{};
    // Starts at the full room although no SID is remembered yet. QueryBySubject later replaces it
    // with the length of the SID it keeps.
    context->m_AccountSidSize = kRememberedSidRoom;
    HRESULT hr = LearnChip(pipeline->SensorHandle, *context);
    if (SUCCEEDED(hr)) {
        hr = AllocateBuffers(*context);
    }
    if (FAILED(hr)) {
        FreeContext(context);
        return hr;
    }
    pipeline->StorageContext = context;
    return S_OK;
}

HRESULT Detach(PWINBIO_PIPELINE pipeline) {
    if (pipeline == nullptr) {
        return E_POINTER;
    }
    if (pipeline->StorageContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    FreeContext(pipeline->StorageContext);
    // Both fields return to the values Attach asks for, so the pipeline can be attached again,
    // while a second Detach is refused instead of freeing twice.
    pipeline->StorageContext = nullptr;
    pipeline->StorageHandle = INVALID_HANDLE_VALUE;
    return S_OK;
}

// Resets the state of queries and record iteration. The buffers, the chip facts and the remembered
// account SID stay.
HRESULT ClearContext(PWINBIO_PIPELINE pipeline) {
    if (pipeline == nullptr) {
        return E_POINTER;
    }
    WINIBIO_STORAGE_CONTEXT* context = pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    EmptyResultSet(*context);
    context->m_RecordIndex = 0;
    // A count of 0 makes the next QueryBySubject read the file again instead of working on the
    // image in memory.
    context->m_QueryCount = 0;
    context->m_DeleteRecordLoop = 0;
    return S_OK;
}

}  // namespace

// Zeroes the remembered bytes but keeps their size. The smaller of the two sizes is taken, so a
// recorded size beyond the field cannot make the write run past it.
void ForgetAccountSid(WINIBIO_STORAGE_CONTEXT& context) {
    std::memset(context.m_AccountSid, 0,
                std::min<size_t>(context.m_AccountSidSize, sizeof(context.m_AccountSid)));
}

HRESULT StorageAdapterAttach(PWINBIO_PIPELINE Pipeline) {
    // The context keeps this Attach's log file until Detach.
    const AdapterLogTicket logFile = OpenAdapterLog("Storage");
    QLOG(LOG_LEVEL_TRACE, kAttach, "->");
    QLOG(LOG_LEVEL_TRACE, kAttach, "StorageAdapter build time = %s %s", __DATE__, __TIME__);
    const HRESULT hr = Attach(Pipeline);
    if (SUCCEEDED(hr)) {
        Pipeline->StorageContext->m_LogFile = logFile;
    }
    QLOG(LOG_LEVEL_TRACE, kAttach, "hr: %#x", static_cast<unsigned>(hr));
    if (FAILED(hr)) {
        CloseAdapterLog(logFile);
    }
    return hr;
}

HRESULT StorageAdapterDetach(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "StorageAdapterDetach";
    QLOG(LOG_LEVEL_TRACE, kFn, "->");
    const AdapterLogTicket logFile = Pipeline != nullptr && Pipeline->StorageContext != nullptr
                                         ? Pipeline->StorageContext->m_LogFile
                                         : 0;
    const HRESULT hr = Detach(Pipeline);
    QLOG(LOG_LEVEL_TRACE, kFn, "hr: %#x", static_cast<unsigned>(hr));
    CloseAdapterLog(logFile);  // after the unit's last line
    return hr;
}

HRESULT StorageAdapterClearContext(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "StorageAdapterClearContext";
    QLOG(LOG_LEVEL_TRACE, kFn, "->");
    const HRESULT hr = ClearContext(Pipeline);
    QLOG(LOG_LEVEL_TRACE, kFn, "hr: %#x", static_cast<unsigned>(hr));
    return hr;
}
