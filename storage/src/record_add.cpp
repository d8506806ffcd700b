// AddRecord: the record of a template the chip has just stored goes into the
// first free database slot.
#include <cstring>

#include "database_file.h"
#include "database_slot.h"
#include "identity_form.h"
#include "record_log.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

constexpr const char* kFn = "StorageAdapterAddRecord";

// Sizes that the slot's fields have no room for are refused, never cut.
bool FitsSlot(const WINBIO_STORAGE_RECORD& record) {
    // Identity is dereferenced without a test, so AddRecord must have refused a null one first.
    const WINBIO_IDENTITY& identity = *record.Identity;
    // Only a SID's size is measured here; any other identity type goes straight on to the blob
    // sizes.
    if (identity.Type == WINBIO_ID_TYPE_SID &&
        identity.Value.AccountSid.Size > kSlotAccountSidRoom) {
        return false;
    }
    // The limit also keeps both sizes within the uint8_t casts in FillRecordFields: 20 bytes pass,
    // 21 are refused.
    return record.TemplateBlobSize <= kSlotBlobRoom && record.PayloadBlobSize <= kSlotBlobRoom;
}

// The order of the checks decides which error a record with several faults gets; nothing is read
// from the file or changed here.
HRESULT CheckRecord(const WINBIO_STORAGE_RECORD& record, ULONG indexElementCount) {
    if (!IsAcceptedIdentity(*record.Identity)) {
        return E_INVALIDARG;
    }
    QLOG(LOG_LEVEL_TRACE, kFn,
         "IndexElementCount: %#x m_IndexElementCount:%#x TemplateBlobSize:%#x "
         "PayloadBlobSize:%#x",
         static_cast<unsigned>(record.IndexElementCount), indexElementCount,
         static_cast<unsigned>(record.TemplateBlobSize),
         static_cast<unsigned>(record.PayloadBlobSize));
    // A null blob pointer passes only together with size zero, so the copies made later never
    // start from null.
    if ((record.TemplateBlobSize != 0 && record.TemplateBlob == nullptr) ||
        (record.PayloadBlobSize != 0 && record.PayloadBlob == nullptr) || !FitsSlot(record)) {
        return E_INVALIDARG;
    }
    // Tested before the vector pointer, so a wrong count with a null vector reports the bad index
    // vector, not an invalid argument.
    if (record.IndexElementCount != indexElementCount) {
        return WINBIO_E_DATABASE_BAD_INDEX_VECTOR;
    }
    // The count equals the context's by now; this bound keeps the loop in FillRecordFields inside
    // the slot's IndexVector.
    if ((record.IndexElementCount != 0 && record.IndexVector == nullptr) ||
        record.IndexElementCount > kSlotIndexElementRoom) {
        return E_INVALIDARG;
    }
    return S_OK;
}

// The first used slot that holds this identity on this finger (any finger for
// WINBIO_SUBTYPE_ANY).
bool IsDuplicate(const DatabaseImage& image, const WINBIO_IDENTITY& identity,
                 WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    // Converted once, so that each used slot is compared in the form it is stored in.
    const StoredForm form = MakeStoredForm(identity);
    for (size_t n = 0; n < image.SlotCount(); ++n) {
        const DatabaseSlot& slot = *image.Slot(n);
        if (!IsUsed(slot)) {
            continue;
        }
        // The slot's finger plays no part here: one record of this identity on some finger is
        // enough to refuse the add.
        if (subFactor == WINBIO_SUBTYPE_ANY) {
            if (IdentityEquals(slot.IdentityValue, form)) {
                return true;
            }
        } else if (identity.Type != WINBIO_ID_TYPE_WILDCARD && slot.SubFactor == subFactor &&
                   IdentityEquals(slot.IdentityValue, form)) {
            return true;
        }
    }
    return false;
}

// Relies on CheckRecord for every bound. A part of size zero leaves its fields in the slot as they
// are.
void FillRecordFields(DatabaseSlot& slot, const WINBIO_STORAGE_RECORD& record) {
    if (record.IndexElementCount != 0 && record.IndexVector != nullptr) {
        slot.IndexElementCount = static_cast<uint8_t>(record.IndexElementCount);
        for (size_t k = 0; k < record.IndexElementCount; ++k) {
            // Each element takes four bytes of the slot, so element 2 starts at byte 8.
            StoreIndexElement(record.IndexVector[k], slot.IndexVector + 4 * k);
        }
    }
    if (record.TemplateBlobSize != 0 && record.TemplateBlob != nullptr) {
        slot.TemplateBlobSize = static_cast<uint8_t>(record.TemplateBlobSize);
        std::memcpy(slot.TemplateBlob, record.TemplateBlob, record.TemplateBlobSize);
    }
    if (record.PayloadBlobSize != 0 && record.PayloadBlob != nullptr) {
        slot.PayloadBlobSize = static_cast<uint8_t>(record.PayloadBlobSize);
        std::memcpy(slot.PayloadBlob, record.PayloadBlob, record.PayloadBlobSize);
    }
}

// Validates, loads the file, looks for a place, fills the slot in memory and then saves. No slot
// is written until every refusal has been ruled out.
HRESULT AddRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD record) {
    if (Pipeline == nullptr || record == nullptr) {
        return E_POINTER;
    }
    WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // Comes after the context test, so a call that lacks both reports the device state.
    if (record->Identity == nullptr) {
        return E_POINTER;
    }
    const WINBIO_IDENTITY& identity = *record->Identity;
    // Logged before the identity is checked, so that a refused type still shows in the log.
    QLOG(LOG_LEVEL_TRACE, kFn, "SubFactor: %#x Identity Type: %#x Wildcard:%#x", record->SubFactor,
         static_cast<unsigned>(identity.Type), identity.Value.Wildcard);
    // Done before the load, so a malformed record costs no file access.
    HRESULT hr = CheckRecord(*record, context->m_IndexElementCount);
    if (FAILED(hr)) {
        return hr;
    }
    LogIdentity(kFn, identity);
    char hex[kBlobHexSize];
    if (record->TemplateBlobSize != 0) {
        FormatBlob20(record->TemplateBlob, record->TemplateBlobSize, hex);
        QLOG(LOG_LEVEL_TRACE, kFn, "TemplateBlobSize: %d TemplateBlob: %s",
             static_cast<int>(record->TemplateBlobSize), hex);
    }
    if (record->PayloadBlobSize != 0) {
        FormatBlob20(record->PayloadBlob, record->PayloadBlobSize, hex);
        QLOG(LOG_LEVEL_TRACE, kFn, "PayloadBlobSize: %d PayloadBlob: %s",
             static_cast<int>(record->PayloadBlobSize), hex);
    }

    // The load runs on every add, so fullness and duplicates are judged on what the file holds
    // now.
    if (!LoadDatabase(*context)) {
        QLOG(LOG_LEVEL_ERROR, kFn, "Read File: %S Failed.", context->m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    // A view over m_Database: a slot changed through it is what SaveDatabase then finds in the
    // context.
    const DatabaseImage image(context->m_Database, context->m_DatabaseSize);
    const size_t used = image.CountUsed();
    QLOG(LOG_LEVEL_TRACE, kFn, "DatabaseRecordCount:%d", static_cast<int>(used));
    // Tested before the duplicate search, so a full database reports full even for an identity it
    // already holds.
    if (used == image.SlotCount()) {
        return WINBIO_E_DATABASE_FULL;
    }
    if (IsDuplicate(image, identity, record->SubFactor)) {
        return WINBIO_E_DUPLICATE_ENROLLMENT;
    }
    const auto position = image.FirstFree();
    if (!position) {
        QLOG(LOG_LEVEL_ERROR, kFn, "Error Position:%#x", static_cast<unsigned>(kNoSlot));
        return WINBIO_E_DEVICE_FAILURE;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "Position:%d DatabaseCursor:%d", static_cast<int>(*position),
         static_cast<int>(SlotOffset(*position)));
    DatabaseSlot& slot = *image.Slot(*position);
    // FillRecordFields writes neither the identity nor the finger, so both have to go in here.
    EncodeRecordIdentity(slot, identity, record->SubFactor, context->m_AccountSid,
                         context->m_AccountSidSize);
    // A wildcard record keeps only its identity part; its index vector and blobs were checked
    // above but are not stored.
    if (identity.Type != WINBIO_ID_TYPE_WILDCARD) {
        FillRecordFields(slot, *record);
    }
    // Until this succeeds the new record exists only in memory. A failed write returns the same
    // code as a failed read; the log text tells them apart.
    if (!SaveDatabase(*context)) {
        QLOG(LOG_LEVEL_TRACE, kFn, "Open File: %S Failed.", context->m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    return S_OK;
}

}  // namespace

// Kept apart from AddRecord so that each of its early returns still passes the exit line.
HRESULT StorageAdapterAddRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents) {
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = AddRecord(Pipeline, RecordContents);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}
