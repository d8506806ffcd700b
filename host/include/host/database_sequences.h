// The service's database sequences on one biometric unit: create, open, close
// and erase the template database; list the stored records with the cursor;
// delete a record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/biometric_unit.h"
#include "wbf.h"

namespace qorhost {

struct DatabaseLocation {
    std::wstring path;
    WINBIO_UUID id = {};
    WINBIO_UUID format = {};
};

HRESULT CreateDatabase(BiometricUnit& unit, const DatabaseLocation& database);
HRESULT OpenDatabase(BiometricUnit& unit, const DatabaseLocation& database);
HRESULT CloseDatabase(BiometricUnit& unit);
// As the service erases: CreateDatabase first, which records the database id
// (and finds the file there), then EraseDatabase with that id.
HRESULT EraseDatabase(BiometricUnit& unit, const DatabaseLocation& database);

struct StoredRecord {
    WINBIO_IDENTITY identity = {};
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    std::vector<uint8_t> payload;
};

// Every stored record: a query by content of any finger, then the cursor.
// S_OK with no records when the database is empty.
HRESULT ListRecords(BiometricUnit& unit, std::vector<StoredRecord>* records);

HRESULT DeleteRecord(BiometricUnit& unit, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor);

}  // namespace qorhost
