// CommitEnrollment: scans the chip's template table for the same identity and
// finger, tells the chip what to store with the new template, and hands the
// storage adapter a record of it.

#include <algorithm>
#include <cstring>

#include "committed_template_removal.h"
#include "duplicate_scan.h"
#include "engine_context.h"
#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/driver_request.h"
#include "foundation/hex_text.h"
#include "foundation/identity_bounds.h"
#include "foundation/identity_value.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "hex_field.h"

namespace {

constexpr const char* kFn = "EngineAdapterCommitEnrollment";
constexpr size_t kLoggedSidBytes = 28;
constexpr size_t kGuidBytes = 16;

bool IsCommittableIdentity(const WINBIO_IDENTITY& identity) {
    switch (identity.Type) {
        case WINBIO_ID_TYPE_WILDCARD:
            return identity.Value.Wildcard == WINBIO_IDENTITY_WILDCARD;
        case WINBIO_ID_TYPE_GUID:
        case WINBIO_ID_TYPE_SECURE_ID:
            return true;
        case WINBIO_ID_TYPE_SID:
            // Only what the database can hold: a SID it refuses would be
            // committed to the chip and then refused every time.
            return IsStorableSid(identity);
        default:
            return false;
    }
}

// Reads the chip's template table and looks for the identity on this finger.
// With host UUIDs, this host's UUID goes to `hostUuid`.
HRESULT ScanForDuplicate(PWINBIO_PIPELINE Pipeline, WINIBIO_ENGINE_CONTEXT* context,
                         const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                         uint8_t (&hostUuid)[kHostUuidSize]) {
    DWORD returned = 0;
    if (!IssueSync(Pipeline->SensorHandle, IOCTL_VENDOR_GETFWTEMPLATE, nullptr, 0,
                   context->m_pFwTemplate, context->m_FwTemplateSize, &returned)) {
        return ReportDriverFailure(kFn, __LINE__, "GetTemplate");
    }
    // The count is the driver's: never let it reach past the buffer.
    returned = std::min<DWORD>(returned, context->m_FwTemplateSize);
    if (returned < context->m_FwTemplateSize) {
        // Entries that did not come back are not scanned: the buffer holds stale bytes there.
        QLOG(LOG_LEVEL_TRACE, kFn, "GetTemplate answered %d of %d bytes",
             static_cast<int>(returned), static_cast<int>(context->m_FwTemplateSize));
    }

    const bool withHost = context->m_bHostUuid != 0;
    if (withHost) {
        // Part of a UUID would compare the table against some other host.
        if (!IssueSync(Pipeline->SensorHandle, IOCTL_VENDOR_GETHOSTUUID, nullptr, 0, hostUuid,
                       sizeof(hostUuid), nullptr, sizeof(hostUuid))) {
            return ReportDriverFailure(kFn, __LINE__, "GetHostUuid");
        }
        char text[kHostUuidTextSize];
        FormatHostUuid(hostUuid, text);
        QLOG(LOG_LEVEL_TRACE, kFn, "HostUuid: %s", text);
    }

    const FwTemplateTable table(context->m_pFwTemplate, returned, withHost);
    if (TableHoldsDuplicate(table, identity, subFactor, withHost ? hostUuid : nullptr)) {
        return WINBIO_E_DUPLICATE_ENROLLMENT;
    }
    return S_OK;
}

// Tells the chip the identity and finger of the enrollment in progress.
HRESULT SendCommit(HANDLE sensor, const WINBIO_IDENTITY& identity,
                   WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    if (identity.Type == WINBIO_ID_TYPE_WILDCARD) {
        return S_OK;  // nothing to store on the chip
    }
    CommitMessage message = {};
    message.SubFactor = subFactor;
    EncodeIdentityValue(identity, message.Identity);

    DWORD code = IOCTL_VENDOR_ENROLLCOMMIT;
    if (identity.Type == WINBIO_ID_TYPE_SECURE_ID) {
        QLOG(LOG_LEVEL_TRACE, kFn, "SecureId: %s",
             HexField<kIdentityValueSize>(identity.Value.SecureId).c_str());
        code = IOCTL_VENDOR_ENROLLCOMMITSECURE;
    } else if (identity.Type == WINBIO_ID_TYPE_SID) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Value.AccountSid.Size: %#x",
             static_cast<unsigned>(identity.Value.AccountSid.Size));
        QLOG(LOG_LEVEL_TRACE, kFn, "AccountSid: %s",
             HexField<kLoggedSidBytes>(identity.Value.AccountSid.Data).c_str());
    }
    if (!IssueSync(sensor, code, &message, sizeof(message), nullptr, 0)) {
        return ReportDriverFailure(kFn, __LINE__, "EnrollCommit");
    }
    if (identity.Type == WINBIO_ID_TYPE_GUID) {
        QLOG(LOG_LEVEL_TRACE, kFn, "SubFactor: %#x TemplateGuid: %s", subFactor,
             HexField<kGuidBytes>(message.Identity).c_str());
    }
    return S_OK;
}

// The storage adapter's AddRecord, or the result of a pipeline that has none.
HRESULT StorageAddRecordSlot(PWINBIO_PIPELINE Pipeline, PIBIO_STORAGE_ADD_RECORD_FN* slot) {
    if (Pipeline->StorageInterface == nullptr) {
        return E_POINTER;
    }
    if (Pipeline->StorageInterface->AddRecord == nullptr) {
        return E_NOTIMPL;
    }
    *slot = Pipeline->StorageInterface->AddRecord;
    return S_OK;
}

// Closes the enrollment after the storage call (or its absence) with its result.
HRESULT CloseWithStorageResult(WINIBIO_ENGINE_CONTEXT* context, HRESULT hr) {
    if (FAILED(hr)) {
        QLOG(LOG_LEVEL_ERROR, kFn, "StorageAddRecord::0x%08x", static_cast<unsigned>(hr));
    }
    context->m_bEnrolling = 0;
    return hr;
}

HRESULT Commit(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
               WINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR PayloadBlob, SIZE_T PayloadBlobSize) {
    WINBIO_STORAGE_RECORD record;
    std::memset(&record, 0, sizeof(record));
    if (Pipeline == nullptr || Identity == nullptr) {
        return E_POINTER;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "SubFactor: %#x Identity Type: %#x", SubFactor,
         static_cast<unsigned>(Identity->Type));
    if (!IsCommittableIdentity(*Identity) || SubFactor == WINBIO_SUBTYPE_NO_INFORMATION) {
        return E_INVALIDARG;
    }
    WINIBIO_ENGINE_CONTEXT* context = Pipeline->EngineContext;
    if (context == nullptr || context->m_bEnrolling == 0) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // A pipeline whose storage cannot take the record commits nothing to the chip.
    PIBIO_STORAGE_ADD_RECORD_FN addRecord = nullptr;
    if (const HRESULT hr = StorageAddRecordSlot(Pipeline, &addRecord); FAILED(hr)) {
        return CloseWithStorageResult(context, hr);
    }
    // Failures up to the chip's commit leave the enrollment open.
    uint8_t hostUuid[kHostUuidSize] = {};
    if (const HRESULT hr = ScanForDuplicate(Pipeline, context, *Identity, SubFactor, hostUuid);
        FAILED(hr)) {
        return hr;
    }
    if (const HRESULT hr = SendCommit(Pipeline->SensorHandle, *Identity, SubFactor); FAILED(hr)) {
        return hr;
    }

    // The template stays on the chip: the record carries identity, finger and payload.
    record.Identity = Identity;
    record.SubFactor = SubFactor;
    record.PayloadBlob = PayloadBlob;
    record.PayloadBlobSize = PayloadBlobSize;
    const HRESULT hr = addRecord(Pipeline, &record);
    if (FAILED(hr) && Identity->Type != WINBIO_ID_TYPE_WILDCARD) {
        // A refused record must not leave a template that identifies the finger.
        uint8_t committed[kIdentityValueSize];
        EncodeIdentityValue(*Identity, committed);
        RemoveCommittedTemplate(Pipeline->SensorHandle, *context, kFn, committed, SubFactor,
                                context->m_bHostUuid != 0 ? hostUuid : nullptr);
    }
    return CloseWithStorageResult(context, hr);
}

}  // namespace

HRESULT EngineAdapterCommitEnrollment(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR PayloadBlob,
                                      SIZE_T PayloadBlobSize) {
    ENGINE_LOG_ENTRY(kFn);
    const HRESULT hr = Commit(Pipeline, Identity, SubFactor, PayloadBlob, PayloadBlobSize);
    ENGINE_LOG_EXIT(kFn, hr);
    return hr;
}
