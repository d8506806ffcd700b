/*
 * Runs the database operations through the pipeline's storage table, which must be present because
 * it is used without a null test. Creating, opening, closing and deleting are single slot calls,
 * while erasing and listing chain several. Ids, formats and identities are copied into locals
 * first, since the slots take non-const pointers and the callers' values are const.
 */
#include "host/database_sequences.h"

#include <cstring>

namespace qorhost {

namespace {

const WINBIO_STORAGE_INTERFACE* Storage(BiometricUnit& unit) {
    return unit.Pipeline()->StorageInterface;
}

constexpr const wchar_t* kConnectString = L"";

}  // namespace

HRESULT CreateDatabase(BiometricUnit& unit, const DatabaseLocation& database) {
    WINBIO_UUID id = database.id;
    WINBIO_UUID format = database.format;
    return Storage(unit)->CreateDatabase(unit.Pipeline(), &id, WINBIO_TYPE_FINGERPRINT, &format,
                                         database.path.c_str(), kConnectString, 0, 0);
}

HRESULT OpenDatabase(BiometricUnit& unit, const DatabaseLocation& database) {
    WINBIO_UUID id = database.id;
    return Storage(unit)->OpenDatabase(unit.Pipeline(), &id, database.path.c_str(), kConnectString);
}

HRESULT CloseDatabase(BiometricUnit& unit) {
    return Storage(unit)->CloseDatabase(unit.Pipeline());
}

HRESULT EraseDatabase(BiometricUnit& unit, const DatabaseLocation& database) {
    const HRESULT created = CreateDatabase(unit, database);
    // An existing database is the expected case before an erase, so that one error lets the
    // sequence go on; any other failure ends it with nothing erased.
    if (FAILED(created) && created != WINBIO_E_DATABASE_ALREADY_EXISTS) {
        return created;
    }
    WINBIO_UUID id = database.id;
    return Storage(unit)->EraseDatabase(unit.Pipeline(), &id, database.path.c_str(),
                                        kConnectString);
}

HRESULT ListRecords(BiometricUnit& unit, std::vector<StoredRecord>* records) {
    WINBIO_PIPELINE* p = unit.Pipeline();
    const WINBIO_STORAGE_INTERFACE& storage = *p->StorageInterface;
    records->clear();
    HRESULT hr = storage.QueryByContent(p, WINBIO_SUBTYPE_ANY, nullptr, 0);
    // An empty database is reported as an error code by the query, and is turned into success with
    // an empty list.
    if (hr == WINBIO_E_DATABASE_NO_RESULTS) {
        return S_OK;
    }
    // FirstRecord runs only if the query succeeded, and hr then holds the code of whichever call
    // failed.
    if (FAILED(hr) || FAILED(hr = storage.FirstRecord(p))) {
        return hr;
    }
    for (;;) {
        WINBIO_STORAGE_RECORD record = {};
        hr = storage.GetCurrentRecord(p, &record);
        if (FAILED(hr)) {
            return hr;
        }
        StoredRecord stored;
        // The record holds pointers to its identity and payload, so both are copied before
        // NextRecord moves the cursor. A null pointer leaves that part of the stored record empty.
        if (record.Identity != nullptr) {
            stored.identity = *record.Identity;
        }
        stored.subFactor = record.SubFactor;
        if (record.PayloadBlob != nullptr) {
            stored.payload.assign(record.PayloadBlob, record.PayloadBlob + record.PayloadBlobSize);
        }
        records->push_back(stored);
        hr = storage.NextRecord(p);
        // This code is the normal end of the loop. Any other failure is returned, with the records
        // read so far left in the list, so callers must check the result before taking the list as
        // complete.
        if (hr == WINBIO_E_DATABASE_NO_MORE_RECORDS) {
            return S_OK;
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
}

HRESULT DeleteRecord(BiometricUnit& unit, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    WINBIO_IDENTITY asked = identity;
    return Storage(unit)->DeleteRecord(unit.Pipeline(), &asked, subFactor);
}

}  // namespace qorhost
