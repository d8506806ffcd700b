// DeleteRecord: removes matching records from the database and the matching
// templates of this host from the chip. Within one delete loop (until the next
// reset) the file image and the chip's table are read once and kept.
#include <limits>
#include <cstdint>

#include "chip_table.h"
#include "database_file.h"
#include "database_slot.h"
#include "foundation/driver_request.h"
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

// The first call of a loop reads the file and the chip's table.
HRESULT LoadLoopCache(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context) {
    if (!LoadDatabase(context)) {
        QLOG(LOG_LEVEL_ERROR, kFn, "Read File: %S Failed.", context.m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    if (!ReadChipTable(sensor, context, ZeroFirst::Yes)) {
        // Without the table no template is known to be on the chip.
        QLOG(LOG_LEVEL_TRACE, kFn, "not support GetTemplate IoControl. LastErr: %d",
             static_cast<int>(GetLastError()));
    }
    return S_OK;
}

HRESULT DeleteEverything(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context) {
    const FwTemplateTable table = ChipTable(context);
    if (context.m_bHostUuid == 0) {
        QLOG(LOG_LEVEL_TRACE, kFn, "delete all record.");
        if (DeleteChipSlot(sensor, kNoSlot)) {
            for (size_t k = 0; k < table.Count(); ++k) {
                MarkChipSlotFree(context, k);
            }
        } else {
            QLOG(LOG_LEVEL_TRACE, kFn, "not support DeleteRecord IoControl. LastErr: %d",
                 static_cast<int>(GetLastError()));
        }
    } else {
        for (size_t k = 0; k < table.Count() && k < context.m_Fingers; ++k) {
            const auto entry = table.Entry(k);
            if (!entry || !BelongsToHost(*entry, context.m_HostUuid)) {
                continue;
            }
            QLOG(LOG_LEVEL_TRACE, kFn, "Delete template position: %d.", static_cast<int>(k));
            if (!DeleteChipSlot(sensor, static_cast<uint8_t>(k))) {
                return ChipDeleteFailure();
            }
            MarkChipSlotFree(context, k);
        }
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
    if (context->m_DeleteRecordLoop == 0) {
        const HRESULT hr = LoadLoopCache(sensor, *context);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (context->m_DeleteRecordLoop < std::numeric_limits<LONG>::max()) {
        ++context->m_DeleteRecordLoop;
    }
    if (Identity->Type == WINBIO_ID_TYPE_WILDCARD && SubFactor == WINBIO_SUBTYPE_ANY) {
        return DeleteEverything(sensor, *context);
    }
    Deletion deletion{*Identity, SubFactor, MakeStoredForm(*Identity)};
    DeleteFromDatabase(*context, deletion);
    const HRESULT hr = DeleteFromChip(sensor, *context, deletion);
    if (FAILED(hr)) {
        return hr;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "DatabaseDeleteRecordCount:%#x. TemplateDeleteRecordCount:%#x",
         static_cast<unsigned>(deletion.databaseCount), static_cast<unsigned>(deletion.chipCount));
    if (deletion.databaseCount == 0) {
        return WINBIO_E_DATABASE_NO_SUCH_RECORD;
    }
    if (!SaveDatabase(*context)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Open File: %S Failed.", context->m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    return S_OK;
}

}  // namespace

HRESULT StorageAdapterDeleteRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                   WINBIO_BIOMETRIC_SUBTYPE SubFactor) {
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = DeleteRecord(Pipeline, Identity, SubFactor);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}
