// QueryByContent: the records of a finger with a given index vector. Reads the
// file on every call.
#include <cstring>

#include "database_file.h"
#include "database_slot.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

constexpr const char* kFn = "StorageAdapterQueryByContent";

// Checks the caller's vector against the context before anything is read from it. The order
// decides the answer: a wrong count is reported as a bad index vector even when the pointer is
// null as well.
HRESULT CheckVector(WINBIO_BIOMETRIC_SUBTYPE SubFactor, const ULONG* IndexVector,
                    SIZE_T IndexElementCount, ULONG expectedCount) {
    if (SubFactor == WINBIO_SUBTYPE_NO_INFORMATION) {
        return E_INVALIDARG;
    }
    if (IndexElementCount != expectedCount) {
        return WINBIO_E_DATABASE_BAD_INDEX_VECTOR;
    }
    // With an expected count of 0 a null vector is valid, since no element will be read.
    if (IndexElementCount != 0 && IndexVector == nullptr) {
        return E_INVALIDARG;
    }
    // No record holds more elements than a slot has room for.
    if (IndexElementCount > kSlotIndexElementRoom) {
        return E_INVALIDARG;
    }
    return S_OK;
}

void LogVector(const ULONG* vector, size_t count) {
    // Places the caller's vector does not fill show 0.
    ULONG shown[kSlotIndexElementRoom] = {};
    for (size_t k = 0; k < count && k < kSlotIndexElementRoom; ++k) {
        shown[k] = vector[k];
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "IndexVector: %#x %#x %#x %#x", shown[0], shown[1], shown[2],
         shown[3]);
}

// Fills the result set with the numbers of the matching slots, in ascending order. The earlier
// checks return before the set is emptied, so a refused call does not clear the previous results
// here.
HRESULT QueryByContent(PWINBIO_PIPELINE Pipeline, WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                       const ULONG* IndexVector, SIZE_T IndexElementCount) {
    if (Pipeline == nullptr) {
        return E_POINTER;
    }
    WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "SubFactor: %#x IndexElementCount:%d m_IndexElementCount:%d",
         SubFactor, static_cast<int>(IndexElementCount),
         static_cast<int>(context->m_IndexElementCount));
    const HRESULT hr =
        CheckVector(SubFactor, IndexVector, IndexElementCount, context->m_IndexElementCount);
    if (FAILED(hr)) {
        return hr;
    }
    // Converted once to the byte form that slots hold, so the loop can compare plain bytes. Each
    // element takes 4 bytes: element 0 goes to bytes 0 to 3, element 1 to bytes 4 to 7.
    uint8_t stored[4 * kSlotIndexElementRoom] = {};
    if (IndexElementCount != 0) {
        LogVector(IndexVector, IndexElementCount);
        for (size_t k = 0; k < IndexElementCount; ++k) {
            StoreIndexElement(IndexVector[k], stored + 4 * k);
        }
    }
    if (!LoadDatabase(*context)) {
        QLOG(LOG_LEVEL_ERROR, kFn, "Read File: %S Failed.", context->m_FilePath.c_str());
        return WINBIO_E_DATABASE_CORRUPTED;
    }
    // Must come before the loop: the loop only adds to the set and its count, and the final answer
    // depends on that count.
    EmptyResultSet(*context);
    const DatabaseImage image(context->m_Database, context->m_DatabaseSize);
    for (size_t n = 0; n < image.SlotCount(); ++n) {
        const DatabaseSlot& slot = *image.Slot(n);
        // WINBIO_SUBTYPE_ANY skips the finger test but not the test for a used slot.
        if (!IsUsed(slot) || (SubFactor != WINBIO_SUBTYPE_ANY && slot.SubFactor != SubFactor)) {
            continue;
        }
        // An empty vector compares 0 bytes and so equals every slot. The query then selects by
        // finger alone.
        if (std::memcmp(slot.IndexVector, stored, 4 * IndexElementCount) != 0) {
            continue;
        }
        // Holds slot numbers, not copies of records, so the entries refer to the image as it is
        // loaded now.
        context->m_QueryResult.push_back(static_cast<ULONG>(n));
        ++context->m_RecordCount;
    }
    return context->m_RecordCount != 0 ? S_OK : WINBIO_E_DATABASE_NO_RESULTS;
}

}  // namespace

HRESULT StorageAdapterQueryByContent(PWINBIO_PIPELINE Pipeline, WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                     ULONG IndexVector[], SIZE_T IndexElementCount) {
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = QueryByContent(Pipeline, SubFactor, IndexVector, IndexElementCount);
    STORAGE_LOG_EXIT(kFn, hr);
    return hr;
}
