// DeleteRecord: removes matching records from the database and the matching
// templates of this host from the chip. Within one delete loop (until the next
// reset) the file image and the chip's table are read once and kept.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "chip_table.h"
#include "database_file.h"
#include "database_slot.h"
#include "foundation/driver_request.h"
#include "foundation/unsupported_request.h"
#include "identity_form.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

constexpr const char* kFn = "StorageAdapterDeleteRecord";

struct Deletion {
    const WINBIO_IDENTITY& identity;
    WINBIO_BIOMETRIC_SUBTYPE subFactor;
    StoredForm form;
    uint8_t databaseCount = 0;
    uint8_t chipCount = 0;
    // The records this call cleared, as the chip's table would show them.
    std::vector<TemplateKey> clearedRecords;
};

bool MatchesRecord(const Deletion& deletion, uint8_t subFactor, const uint8_t* identityValue) {
    if (deletion.subFactor == WINBIO_SUBTYPE_ANY) {
        return IdentityEquals(identityValue, deletion.form);
    }
    return subFactor == deletion.subFactor && (deletion.identity.Type == WINBIO_ID_TYPE_WILDCARD ||
                                               IdentityEquals(identityValue, deletion.form));
}

// A chip deletion that fails ends the call: the file is not written.
HRESULT ChipDeleteFailure() {
    const DWORD error = GetLastError();
    QLOG(LOG_LEVEL_TRACE, kFn, "not support DeleteRecord IoControl. LastErr: %d",
         static_cast<int>(error));
    return MapDriverFailure(error);
}

// Reads the chip's table into the cache. A driver that does not know the
// request leaves the cache unread (m_bFwTemplateRead 0) and the call goes on
// only as far as nothing of this host can stay on the chip; any other failure
// fails the call, since templates that the table would have shown would stay
// on the chip while their records went.
HRESULT RefreshChipTable(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context) {
    if (ReadChipTable(sensor, context, ZeroFirst::Yes)) {
        return S_OK;
    }
    if (IsUnsupportedRequest(GetLastError())) {
        QLOG(LOG_LEVEL_TRACE, kFn, "not support GetTemplate IoControl. LastErr: %d",
             static_cast<int>(GetLastError()));
        return S_OK;
    }
    return ReportDriverFailure(kFn, __LINE__, "GetTemplate");
}

// The first call of a loop reads the file and the chip's table.
HRESULT LoadLoopCache(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context) {
    if (!LoadDatabase(context)) {
        QLOG(LOG_LEVEL_ERROR, kFn, "Read File: %S Failed.", context.m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    return RefreshChipTable(sensor, context);
}

// The cached table holds a chip slot for every record this call clears. A
// template committed after the table was read is not in it: its record would
// go while the template stayed.
bool TableShowsEveryRecord(const WINIBIO_STORAGE_CONTEXT& context,
                           const std::vector<TemplateKey>& records) {
    const FwTemplateTable table = ChipTable(context);
    const uint8_t* hostUuid = HostUuidOf(context);
    for (const TemplateKey& record : records) {
        bool shown = false;
        for (size_t k = 0; k < table.Count() && !shown; ++k) {
            const auto entry = table.Entry(k);
            shown = entry && BelongsToHost(*entry, hostUuid) && CorrespondenceKey(*entry) == record;
        }
        if (!shown) {
            return false;
        }
    }
    return true;
}

// Reads the table again, once per call, when it was cached by an earlier call
// and misses one of the records being cleared, or was never read. A read that
// fails keeps the cached table for the calls to come.
HRESULT RefreshStaleTable(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, bool readThisCall,
                          const std::vector<TemplateKey>& records) {
    if (readThisCall ||
        (context.m_bFwTemplateRead != 0 && TableShowsEveryRecord(context, records))) {
        return S_OK;
    }
    const std::vector<uint8_t> cached(context.m_pFwTemplate,
                                      context.m_pFwTemplate + context.m_FwTemplateSize);
    const ULONG cachedRead = context.m_bFwTemplateRead;
    const HRESULT hr = RefreshChipTable(sensor, context);
    if (FAILED(hr)) {
        std::copy(cached.begin(), cached.end(), context.m_pFwTemplate);
        context.m_bFwTemplateRead = cachedRead;
    }
    return hr;
}

// A record of ours stands for a template the chip committed. Without the
// driver's table that template may still be there, and it would still
// identify: the deletion is not done, as for a device that failed it.
HRESULT RequireReadTable(const WINIBIO_STORAGE_CONTEXT& context) {
    if (context.m_bFwTemplateRead != 0) {
        return S_OK;
    }
    QLOG(LOG_LEVEL_ERROR, kFn, "Template table unknown: records kept.");
    return WINBIO_E_DEVICE_FAILURE;
}

std::vector<TemplateKey> UsedRecords(const WINIBIO_STORAGE_CONTEXT& context) {
    std::vector<TemplateKey> records;
    const DatabaseImage image(context.m_Database, context.m_DatabaseSize);
    for (size_t j = 0; j < image.SlotCount(); ++j) {
        if (IsUsed(*image.Slot(j))) {
            records.push_back(CorrespondenceKey(*image.Slot(j)));
        }
    }
    return records;
}

// Deletes this host's templates one by one from the table. Any failure ends
// the call, one the driver does not know included: the template stays.
HRESULT DeleteHostEntries(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context) {
    const FwTemplateTable table = ChipTable(context);
    const uint8_t* hostUuid = HostUuidOf(context);
    for (size_t k = 0; k < table.Count() && k < context.m_Fingers; ++k) {
        const auto entry = table.Entry(k);
        if (!entry || !BelongsToHost(*entry, hostUuid)) {
            continue;
        }
        QLOG(LOG_LEVEL_TRACE, kFn, "Delete template position: %d.", static_cast<int>(k));
        if (!DeleteChipSlot(sensor, static_cast<uint8_t>(k))) {
            return ChipDeleteFailure();
        }
        MarkChipSlotFree(context, k);
    }
    return S_OK;
}

// Without a delete-all, this host's templates go one by one from a table the
// driver answered.
HRESULT DeleteHostEntriesFromTable(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context,
                                   bool readThisCall) {
    if (const HRESULT hr = RefreshStaleTable(sensor, context, readThisCall, UsedRecords(context));
        FAILED(hr)) {
        return hr;
    }
    if (const HRESULT hr = RequireReadTable(context); FAILED(hr)) {
        return hr;
    }
    return DeleteHostEntries(sensor, context);
}

HRESULT DeleteEverything(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, bool readThisCall) {
    if (context.m_bHostUuid == 0) {
        QLOG(LOG_LEVEL_TRACE, kFn, "delete all record.");
        if (DeleteChipSlot(sensor, kNoSlot)) {
            MarkAllChipSlotsFree(context);
        } else {
            QLOG(LOG_LEVEL_TRACE, kFn, "not support DeleteRecord IoControl. LastErr: %d",
                 static_cast<int>(GetLastError()));
            // The templates go one by one; the records only once they are gone.
            if (const HRESULT hr = DeleteHostEntriesFromTable(sensor, context, readThisCall);
                FAILED(hr)) {
                return hr;
            }
        }
    } else if (const HRESULT hr = DeleteHostEntriesFromTable(sensor, context, readThisCall);
               FAILED(hr)) {
        return hr;
    }
    // Every record goes: the file is left empty, which loads as free slots.
    DatabaseImage(context.m_Database, context.m_DatabaseSize).ClearAll();
    if (!WriteDatabaseFile(context.m_FilePath, nullptr, 0, Replace::Existing)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Open File: %S Failed.", context.m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    return S_OK;
}

void DeleteFromDatabase(WINIBIO_STORAGE_CONTEXT& context, Deletion& deletion) {
    const DatabaseImage image(context.m_Database, context.m_DatabaseSize);
    for (size_t j = 0; j < image.SlotCount(); ++j) {
        const DatabaseSlot& slot = *image.Slot(j);
        if (!IsUsed(slot) || !MatchesRecord(deletion, slot.SubFactor, slot.IdentityValue)) {
            continue;
        }
        const unsigned shown =
            deletion.subFactor == WINBIO_SUBTYPE_ANY ? slot.SubFactor : deletion.subFactor;
        QLOG(LOG_LEVEL_TRACE, kFn,
             "Database compare id equal. goto delete subFactor: %#x index record: %d.", shown,
             static_cast<int>(j));
        ++deletion.databaseCount;
        deletion.clearedRecords.push_back(CorrespondenceKey(slot));
        image.Clear(j);
    }
}

HRESULT DeleteFromChip(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, Deletion& deletion) {
    const FwTemplateTable table = ChipTable(context);
    const uint8_t* hostUuid = HostUuidOf(context);
    for (size_t k = 0; k < table.Count() && k < context.m_Fingers; ++k) {
        const auto entry = table.Entry(k);
        if (!entry || !BelongsToHost(*entry, hostUuid) ||
            !MatchesRecord(deletion, entry->SubFactor, entry->Identity)) {
            continue;
        }
        ++deletion.chipCount;
        const unsigned shown =
            deletion.subFactor == WINBIO_SUBTYPE_ANY ? entry->SubFactor : deletion.subFactor;
        QLOG(LOG_LEVEL_TRACE, kFn,
             "Template compare id equal. goto delete subFactor: %#x index record: %d.", shown,
             static_cast<int>(k));
        if (!DeleteChipSlot(sensor, static_cast<uint8_t>(k))) {
            return ChipDeleteFailure();
        }
        // The cached table must not show it again: the chip may reuse the slot.
        MarkChipSlotFree(context, k);
    }
    return S_OK;
}

HRESULT DeleteMatching(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, Deletion& deletion,
                       bool readThisCall) {
    DeleteFromDatabase(context, deletion);
    if (const HRESULT hr =
            RefreshStaleTable(sensor, context, readThisCall, deletion.clearedRecords);
        FAILED(hr)) {
        return hr;
    }
    if (!deletion.clearedRecords.empty()) {
        if (const HRESULT hr = RequireReadTable(context); FAILED(hr)) {
            return hr;
        }
    }
    if (const HRESULT hr = DeleteFromChip(sensor, context, deletion); FAILED(hr)) {
        return hr;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "DatabaseDeleteRecordCount:%#x. TemplateDeleteRecordCount:%#x",
         static_cast<unsigned>(deletion.databaseCount), static_cast<unsigned>(deletion.chipCount));
    if (deletion.databaseCount == 0) {
        return WINBIO_E_DATABASE_NO_SUCH_RECORD;
    }
    if (!SaveDatabase(context)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Open File: %S Failed.", context.m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    return S_OK;
}

HRESULT DeleteRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                     WINBIO_BIOMETRIC_SUBTYPE SubFactor) {
    if (Pipeline == nullptr || Identity == nullptr) {
        return E_POINTER;
    }
    WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "SubFactor: %#x Identity Type: %#x Wildcard:%#x", SubFactor,
         static_cast<unsigned>(Identity->Type), Identity->Value.Wildcard);
    if (!IsAcceptedIdentity(*Identity) || SubFactor == WINBIO_SUBTYPE_NO_INFORMATION) {
        return E_INVALIDARG;
    }
    LogIdentity(kFn, *Identity);
    QLOG(LOG_LEVEL_TRACE, kFn, "m_DeleteRecordLoop: %d",
         static_cast<int>(context->m_DeleteRecordLoop));
    const HANDLE sensor = Pipeline->SensorHandle;
    const bool readThisCall = context->m_DeleteRecordLoop == 0;
    if (readThisCall) {
        // A failed read starts no loop: the next call reads again.
        const HRESULT hr = LoadLoopCache(sensor, *context);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (context->m_DeleteRecordLoop < std::numeric_limits<LONG>::max()) {
        ++context->m_DeleteRecordLoop;
    }
    // A call that fails on the chip keeps the records it had cleared: a later
    // save of the loop must not write them away while their templates stay.
    const std::vector<uint8_t> image(context->m_Database,
                                     context->m_Database + context->m_DatabaseSize);
    HRESULT hr;
    if (Identity->Type == WINBIO_ID_TYPE_WILDCARD && SubFactor == WINBIO_SUBTYPE_ANY) {
        hr = DeleteEverything(sensor, *context, readThisCall);
    } else {
        Deletion deletion{*Identity, SubFactor, MakeStoredForm(*Identity), 0, 0, {}};
        hr = DeleteMatching(sensor, *context, deletion, readThisCall);
    }
    if (hr == WINBIO_E_CANCELED || hr == WINBIO_E_DEVICE_FAILURE) {
        std::copy(image.begin(), image.end(), context->m_Database);
    }
    return hr;
}

}  // namespace

HRESULT StorageAdapterDeleteRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                   WINBIO_BIOMETRIC_SUBTYPE SubFactor) {
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = DeleteRecord(Pipeline, Identity, SubFactor);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}
