// The template records a client deletes and enumerates. The documentation
// gives only the storage call (DeleteRecord; QueryBySubject for the
// enumeration): as the enrollment's begin, the storage's context is cleared
// before, so no cursor of an earlier query is read.
#include "service_operation.h"

namespace qorservice {

namespace {

constexpr size_t kPayloadRoom = 1 << 20;  // a record's payload beyond this is not copied

}  // namespace

// Walks the cursor that the caller's query has just left in the storage's context, so no other
// storage call may come between. On a failure midway the records read so far stay in the outcome
// beside the error.
RecordsOutcome ServiceUnit::ReadResultSet(HRESULT queried) {
    RecordsOutcome outcome;
    outcome.result = queried;
    // An empty result set is a success with no records, and the cursor is not touched.
    if (queried == WINBIO_E_DATABASE_NO_RESULTS) {
        outcome.result = S_OK;
        return outcome;
    }
    // A failed query short-circuits here: its code stays in the result and FirstRecord is not
    // sent.
    if (FAILED(queried) ||
        FAILED(outcome.result = Call("StorageAdapterFirstRecord", Storage().FirstRecord(P())))) {
        return outcome;
    }
    for (;;) {
        WINBIO_STORAGE_RECORD record = {};
        outcome.result =
            Call("StorageAdapterGetCurrentRecord", Storage().GetCurrentRecord(P(), &record));
        if (FAILED(outcome.result)) {
            return outcome;
        }
        StoredRecord stored;
        // The record holds pointers into the adapter's memory, so identity and payload are copied
        // out before NextRecord moves the cursor.
        if (record.Identity != nullptr) {
            stored.identity = *record.Identity;
        }
        stored.subFactor = record.SubFactor;
        // A payload of exactly 1048576 bytes is copied; one byte more leaves it empty, though the
        // record is still listed.
        if (record.PayloadBlob != nullptr && record.PayloadBlobSize <= kPayloadRoom) {
            stored.payload.assign(record.PayloadBlob, record.PayloadBlob + record.PayloadBlobSize);
        }
        outcome.records.push_back(std::move(stored));
        const HRESULT next = Call("StorageAdapterNextRecord", Storage().NextRecord(P()));
        // The normal end of the walk. With two records, the first NextRecord succeeds, the second
        // gives this code, and the result becomes S_OK.
        if (next == WINBIO_E_DATABASE_NO_MORE_RECORDS) {
            outcome.result = S_OK;
            return outcome;
        }
        if (FAILED(next)) {
            outcome.result = next;
            return outcome;
        }
    }
}

HRESULT ServiceUnit::DeleteTemplate(const WINBIO_IDENTITY& identity,
                                    WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    return Operation<ResultOnly>([&]() {
               // An open enrollment keeps its storage context: the refusal comes before
               // ClearContext.
               if (m_enrollment) {
                   return ResultOnly{WINBIO_E_DEVICE_BUSY};
               }
               Call("StorageAdapterClearContext", Storage().ClearContext(P()));
               WINBIO_IDENTITY asked = identity;
               return ResultOnly{Call("StorageAdapterDeleteRecord",
                                      Storage().DeleteRecord(P(), &asked, subFactor))};
           })
        .result;
}

RecordsOutcome ServiceUnit::EnumerateEnrollments(const WINBIO_IDENTITY& identity) {
    return Operation<RecordsOutcome>([&]() {
        Call("StorageAdapterClearContext", Storage().ClearContext(P()));
        WINBIO_IDENTITY asked = identity;
        return ReadResultSet(Call("StorageAdapterQueryBySubject",
                                  Storage().QueryBySubject(P(), &asked, WINBIO_SUBTYPE_ANY)));
    });
}

// Not bound to a subject: the query takes any sub-factor and passes no index vector.
RecordsOutcome ServiceUnit::ListRecords() {
    return Operation<RecordsOutcome>([&]() {
        Call("StorageAdapterClearContext", Storage().ClearContext(P()));
        return ReadResultSet(Call("StorageAdapterQueryByContent",
                                  Storage().QueryByContent(P(), WINBIO_SUBTYPE_ANY, nullptr, 0)));
    });
}

}  // namespace qorservice
