// The result set's cursor: GetRecordCount, FirstRecord, NextRecord and
// GetCurrentRecord, which lends out the record under the cursor.
#include <algorithm>
#include <limits>

#include "database_slot.h"
#include "identity_form.h"
#include "record_log.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

// The shared gate of the cursor calls. Success proves that the pipeline and its context exist and
// that the result set has at least one entry, so callers dereference both without further tests.
HRESULT CheckResultSet(PWINBIO_PIPELINE Pipeline) {
    if (Pipeline == nullptr) {
        return E_POINTER;
    }
    if (Pipeline->StorageContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    return Pipeline->StorageContext->m_RecordCount == 0 ? WINBIO_E_DATABASE_NO_RESULTS : S_OK;
}

// An empty result set is an error with a count of 0, not S_OK. On a null argument or a missing
// context the caller's count is left untouched.
HRESULT ReadRecordCount(PWINBIO_PIPELINE Pipeline, PSIZE_T RecordCount, const char* function) {
    if (Pipeline == nullptr || RecordCount == nullptr) {
        return E_POINTER;
    }
    const WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    *RecordCount = 0;
    QLOG(LOG_LEVEL_TRACE, function, "m_RecordCount: %#x", context->m_RecordCount);
    if (context->m_RecordCount == 0) {
        return WINBIO_E_DATABASE_NO_RESULTS;
    }
    *RecordCount = context->m_RecordCount;
    return S_OK;
}

// Moves the cursor only; the record itself is fetched by GetCurrentRecord. With two records and
// the cursor at 0, the first call moves to 1 and succeeds, the second moves to 2 and reports the
// end, and the third moves to 3 and reports it again.
HRESULT NextRecord(PWINBIO_PIPELINE Pipeline) {
    HRESULT hr = CheckResultSet(Pipeline);
    if (FAILED(hr)) {
        return hr;
    }
    WINIBIO_STORAGE_CONTEXT& context = *Pipeline->StorageContext;
    // Moved on even past the end, so every later call reports the end too.
    if (context.m_RecordIndex < std::numeric_limits<ULONG>::max()) {
        // Stops at the largest ULONG, since wrapping round to 0 would make the cursor point at the
        // first record again.
        ++context.m_RecordIndex;
    }
    return context.m_RecordIndex >= context.m_RecordCount ? WINBIO_E_DATABASE_NO_MORE_RECORDS
                                                          : S_OK;
}

// Nothing is copied, so the pointers hold only as long as m_Database stays in place and unchanged.
// A blob of size zero leaves the null pointer and zero size that CurrentRecord has set.
void LendBlobs(const DatabaseSlot& slot, WINBIO_STORAGE_RECORD& record, const char* function) {
    // Pointers into the image, never past the blob fields of the slot.
    const size_t templateSize = StoredTemplateBlobSize(slot);
    QLOG(LOG_LEVEL_TRACE, function, "TemplateBlobSize:%#x", static_cast<unsigned>(templateSize));
    if (templateSize != 0) {
        record.TemplateBlobSize = templateSize;
        // The record's field is a non-const pointer, hence the cast; a write through it would
        // change the database image.
        record.TemplateBlob = const_cast<PUCHAR>(slot.TemplateBlob);
    }
    const size_t payloadSize = StoredPayloadBlobSize(slot);
    QLOG(LOG_LEVEL_TRACE, function, "PayloadBlobSize:%#x", static_cast<unsigned>(payloadSize));
    if (payloadSize != 0) {
        record.PayloadBlobSize = payloadSize;
        record.PayloadBlob = const_cast<PUCHAR>(slot.PayloadBlob);
    }
}

void LogHandedOut(const DatabaseSlot& slot, const WINBIO_STORAGE_RECORD& record,
                  const WINIBIO_STORAGE_CONTEXT& context, const char* function) {
    // Prints all four places whatever the element count is, so those at or beyond
    // IndexElementCount are not part of the record.
    QLOG(LOG_LEVEL_TRACE, function, "RecordContents SubFactor: %#x IndexVector: %#x %#x %#x %#x",
         record.SubFactor, context.m_IndexVector[0], context.m_IndexVector[1],
         context.m_IndexVector[2], context.m_IndexVector[3]);
    LogIdentity(function, context.m_Identity);
    char hex[kBlobHexSize];
    if (record.TemplateBlobSize != 0) {
        // Takes the whole 20-byte field rather than the lent size, so bytes after the end of a
        // shorter blob are shown as the slot holds them.
        FormatBlob20(slot.TemplateBlob, kSlotBlobRoom, hex);
        QLOG(LOG_LEVEL_TRACE, function, "RecordContents TemplateBlob: %s", hex);
    }
    if (record.PayloadBlobSize != 0) {
        FormatBlob20(slot.PayloadBlob, kSlotBlobRoom, hex);
        QLOG(LOG_LEVEL_TRACE, function, "RecordContents PayloadBlob: %s", hex);
    }
}

// Hands out the record under the cursor without moving it, so repeated calls give the same record.
// Identity and index vector point into the context and the blobs into the image; the next call
// overwrites the first two, also for a record lent earlier.
HRESULT CurrentRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents,
                      const char* function) {
    if (Pipeline == nullptr || RecordContents == nullptr) {
        return E_POINTER;
    }
    // Runs before any field is cleared, so with an empty result set the caller's record stays as
    // it was.
    HRESULT hr = CheckResultSet(Pipeline);
    if (FAILED(hr)) {
        return hr;
    }
    WINIBIO_STORAGE_CONTEXT& context = *Pipeline->StorageContext;
    WINBIO_STORAGE_RECORD& record = *RecordContents;
    // At most the four elements the handed-out vector holds.
    const ULONG elements = std::min<ULONG>(context.m_IndexElementCount, kHandedOutIndexElements);
    // Cleared before the slot is looked up, so a call past the end leaves no stale blob or vector
    // pointers behind. SubFactor and Identity are set only once a slot is found.
    record.PayloadBlob = nullptr;
    record.TemplateBlob = nullptr;
    record.PayloadBlobSize = 0;
    record.TemplateBlobSize = 0;
    record.IndexVector = nullptr;
    record.IndexElementCount = elements;
    context.m_Identity = WINBIO_IDENTITY{};

    const DatabaseImage image(context.m_Database, context.m_DatabaseSize);
    // The cursor is held against both the count and the vector's real size before it indexes
    // m_QueryResult, because NextRecord may have left it past the end.
    const DatabaseSlot* slot = context.m_RecordIndex < context.m_RecordCount &&
                                       context.m_RecordIndex < context.m_QueryResult.size()
                                   ? image.Slot(context.m_QueryResult[context.m_RecordIndex])
                                   : nullptr;
    // A cursor past the end and a result entry without a slot in the image end in the same code.
    if (slot == nullptr) {
        return WINBIO_E_DATABASE_NO_MORE_RECORDS;
    }
    const size_t offset = SlotOffset(context.m_QueryResult[context.m_RecordIndex]);
    // An identity that cannot be decoded does not fail the call: finger, index vector and identity
    // still go out, but the blobs stay null with size zero.
    const bool known = DecodeSlotIdentity(*slot, context.m_Identity);
    QLOG(LOG_LEVEL_TRACE, function,
         "DatabaseCursor:%#x Identify Type:%#x RecordIndex:%#x DatabaseCursor:%#x "
         "IndexElementCount:%#x",
         static_cast<unsigned>(offset), static_cast<unsigned>(context.m_Identity.Type),
         context.m_RecordIndex, static_cast<unsigned>(offset), elements);
    // With an element count of 0 the loop below writes nothing, yet the vector is still lent out;
    // its first place then reads 0.
    context.m_IndexVector[0] = 0;
    // The cap at four elements keeps this loop inside m_IndexVector.
    for (ULONG i = 0; i < elements; ++i) {
        context.m_IndexVector[i] = ReadIndexElement(*slot, i);
    }
    record.SubFactor = slot->SubFactor;
    record.IndexVector = context.m_IndexVector;
    record.Identity = &context.m_Identity;
    if (known) {
        LendBlobs(*slot, record, function);
    }
    LogHandedOut(*slot, record, context, function);
    return S_OK;
}

}  // namespace

HRESULT StorageAdapterGetRecordCount(PWINBIO_PIPELINE Pipeline, PSIZE_T RecordCount) {
    static constexpr const char* kFn = "StorageAdapterGetRecordCount";
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = ReadRecordCount(Pipeline, RecordCount, kFn);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}

// Only sets the cursor back to 0, which also undoes running past the end; no record is handed out.
// If the check fails, the cursor stays where it was.
HRESULT StorageAdapterFirstRecord(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "StorageAdapterFirstRecord";
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = CheckResultSet(Pipeline);
    if (SUCCEEDED(hr)) {
        // Pipeline and context may be dereferenced here only because CheckResultSet succeeded.
        Pipeline->StorageContext->m_RecordIndex = 0;
    }
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT StorageAdapterNextRecord(PWINBIO_PIPELINE Pipeline) {
    static constexpr const char* kFn = "StorageAdapterNextRecord";
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = NextRecord(Pipeline);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}

HRESULT StorageAdapterGetCurrentRecord(PWINBIO_PIPELINE Pipeline,
                                       PWINBIO_STORAGE_RECORD RecordContents) {
    static constexpr const char* kFn = "StorageAdapterGetCurrentRecord";
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = CurrentRecord(Pipeline, RecordContents, kFn);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}
