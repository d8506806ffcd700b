// The slots that answer the service without touching the device: control
// unit, power, pipeline init and cleanup, activation, extended information and
// the database-change notice.
#include "foundation/control_unit.h"
#include "foundation/ioctl_codes.h"
#include "foundation/power_event.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

// The codes ControlUnit accepts. Being accepted means S_OK with cleared outputs; no request is
// sent on to the device for them. A code added here is therefore acknowledged, not carried out.
bool IsStorageControlCode(ULONG code) {
    return code == IOCTL_VENDOR_DELETERECORD || code == IOCTL_VENDOR_GETFWTEMPLATE ||
           code == IOCTL_VENDOR_GETENROLLNUM || code == IOCTL_VENDOR_GETHOSTUUID;
}

// Shared body of the control-unit slot. The pointer check runs first, so a failed check returns
// before any output is written. The code is judged last, so an unknown code gives E_INVALIDARG
// with the outputs already cleared and the request already in the trace.
HRESULT ControlUnit(PWINBIO_PIPELINE pipeline, const ControlUnitArgs& args, const char* function) {
    const HRESULT hr = CheckControlUnitPointers(pipeline, args);
    if (FAILED(hr)) {
        return hr;
    }
    // The receive buffer is left as it is: nothing is answered into it.
    ClearControlUnitOutputs(args, false);
    // The casts match the sizes to the %x format. On a 64-bit build they keep the low 32 bits, so
    // a size of 0x100000010 is logged as 0x10.
    QLOG(LOG_LEVEL_TRACE, function, "ControlCode:%#x SendBufferSize:%#x ReceiveBufferSize:%#x",
         args.code, static_cast<unsigned>(args.sendSize), static_cast<unsigned>(args.receiveSize));
    return IsStorageControlCode(args.code) ? S_OK : E_INVALIDARG;
}

// Guards the slots that work on the storage context. The order matters, since the second test
// reads through the pipeline: a null pipeline is E_POINTER, a pipeline without a context is a
// state error.
HRESULT CheckContext(PWINBIO_PIPELINE Pipeline) {
    if (Pipeline == nullptr) {
        return E_POINTER;
    }
    return Pipeline->StorageContext == nullptr ? WINBIO_E_INVALID_DEVICE_STATE : S_OK;
}

// The service activates a unit only after it opened or created the database,
// so the database's id, format and index size belong to the database, not to
// the activation: clearing them left a unit whose format read as zero, whose
// erase was refused and whose records with index elements were refused.
void Activate(WINIBIO_STORAGE_CONTEXT& context) {
    EmptyResultSet(context);
    context.m_RecordIndex = 0;
    context.m_QueryCount = 0;
    context.m_DeleteRecordLoop = 0;
    ForgetAccountSid(context);
    context.m_IndexVector[0] = 0;
}

// The slots that only need a pipeline and keep no state.
HRESULT PipelineOnlySlot(const char* function, PWINBIO_PIPELINE Pipeline) {
    // The name comes from the calling slot, so the log shows init or cleanup rather than this
    // helper.
    STORAGE_LOG_ENTRY(function);
    const HRESULT hr = Pipeline != nullptr ? S_OK : E_POINTER;
    STORAGE_LOG_EXIT_TIGHT(function, hr);
    return hr;
}

}  // namespace

HRESULT StorageAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                  SIZE_T SendBufferSize, PUCHAR ReceiveBuffer,
                                  SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                                  PULONG OperationStatus) {
    static constexpr const char* kFn = "StorageAdapterControlUnit";
    STORAGE_LOG_ENTRY(kFn);
    // The braces fill ControlUnitArgs by position, so this list must follow the order of its
    // fields. Two neighbours of the same type, if swapped, would still compile.
    const HRESULT hr = ControlUnit(Pipeline,
                                   {ControlCode, SendBuffer, SendBufferSize, ReceiveBuffer,
                                    ReceiveBufferSize, ReceiveDataSize, OperationStatus},
                                   kFn);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}

// The unnamed parameters are ignored, including the pipeline, so a null one gets E_NOTIMPL here
// and not E_POINTER.
HRESULT StorageAdapterControlUnitPrivileged(PWINBIO_PIPELINE, ULONG, PUCHAR, SIZE_T, PUCHAR, SIZE_T,
                                            PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
    STORAGE_LOG_ENTRY("StorageAdapterControlUnitPrivileged");
    // Both outputs are optional in this slot, hence a separate null test for each.
    if (ReceiveDataSize != nullptr) {
        *ReceiveDataSize = 0;
    }
    if (OperationStatus != nullptr) {
        *OperationStatus = 0;
    }
    return E_NOTIMPL;
}

HRESULT StorageAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType) {
    static constexpr const char* kFn = "StorageAdapterNotifyPowerChange";
    STORAGE_LOG_ENTRY(kFn);
    // The answer for a null pipeline, replaced below once the pipeline is known to exist.
    HRESULT hr = E_POINTER;
    if (Pipeline != nullptr) {
        QLOG(LOG_LEVEL_TRACE, kFn, "PowerEventType: %#x", PowerEventType);
        hr = IsKnownPowerEvent(PowerEventType) ? S_OK : E_INVALIDARG;
    }
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT StorageAdapterPipelineInit(PWINBIO_PIPELINE Pipeline) {
    return PipelineOnlySlot("StorageAdapterPipelineInit", Pipeline);
}

HRESULT StorageAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline) {
    return PipelineOnlySlot("StorageAdapterPipelineCleanup", Pipeline);
}

HRESULT StorageAdapterActivate(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "StorageAdapterActivate";
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = CheckContext(Pipeline);
    if (SUCCEEDED(hr)) {
        // Both pointers followed here were tested by CheckContext.
        Activate(*Pipeline->StorageContext);
    }
    STORAGE_LOG_EXIT_TIGHT(kFn, hr);
    return hr;
}

HRESULT StorageAdapterDeactivate(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "StorageAdapterDeactivate";
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = CheckContext(Pipeline);
    if (SUCCEEDED(hr)) {
        // Only the result set and the delete loop's cache go; the cursor stays.
        EmptyResultSet(*Pipeline->StorageContext);
        Pipeline->StorageContext->m_DeleteRecordLoop = 0;
    }
    STORAGE_LOG_EXIT_TIGHT(kFn, hr);
    return hr;
}

HRESULT StorageAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline,
                                        PWINBIO_EXTENDED_STORAGE_INFO StorageInfo,
                                        SIZE_T /*StorageInfoSize*/) {
    static constexpr const char* kFn = "StorageAdapterQueryExtendedInfo";
    STORAGE_LOG_ENTRY(kFn);
    HRESULT hr = E_POINTER;
    // Both pointers are tested before the first write, so a failed call leaves the caller's
    // structure as it was.
    if (Pipeline != nullptr && StorageInfo != nullptr) {
        StorageInfo->GenericStorageCapabilities = 0;
        StorageInfo->Factor = WINBIO_TYPE_FINGERPRINT;
        StorageInfo->Specific.Fingerprint.Capabilities = 0;
        hr = S_OK;
    }
    STORAGE_LOG_EXIT_TIGHT(kFn, hr);
    return hr;
}

HRESULT StorageAdapterNotifyDatabaseChange(PWINBIO_PIPELINE Pipeline, BOOLEAN RecordsAdded) {
    static constexpr const char* kFn = "StorageAdapterNotifyDatabaseChange";
    STORAGE_LOG_ENTRY(kFn);
    // Logged ahead of the pipeline test, so a notice that ends in E_POINTER still leaves its value
    // in the trace.
    QLOG(LOG_LEVEL_TRACE, kFn, "RecordsAdded: %d", static_cast<int>(RecordsAdded));
    const HRESULT hr = Pipeline != nullptr ? S_OK : E_POINTER;
    STORAGE_LOG_EXIT_TIGHT(kFn, hr);
    return hr;
}
