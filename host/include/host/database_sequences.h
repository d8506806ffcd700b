// The service's database and enrollment sequences on one biometric unit:
// create, open and erase the template database; enroll a finger (capture,
// push, update until the engine has enough samples, the duplicate check and the
// commit, which reaches the storage adapter's AddRecord); list the stored
// records with the cursor; delete a record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "biometric_unit.h"
#include "wbf.h"

namespace wbiohost {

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

struct EnrollOutcome {
    const char* stage = "";  // the slot that gave `result`
    HRESULT result = S_OK;
    WINBIO_REJECT_DETAIL rejectDetail = 0;
    unsigned samples = 0;  // accepted samples
    bool duplicate = false;
    WINBIO_IDENTITY duplicateOf = {};  // the identity the chip already holds the finger under
};

// `present` is called before each capture with the sample number (from 1);
// `progress` after each accepted sample with the samples still needed.
struct EnrollHooks {
    std::function<void(unsigned sample)> present;
    std::function<void(unsigned accepted, unsigned remaining)> progress;
    unsigned maximumCaptures = 64;  // a bad finger never loops for ever
};

// A plain enrollment of `identity` on `subFactor`. A duplicate finger is
// discarded and reported as WINBIO_E_DUPLICATE_ENROLLMENT.
EnrollOutcome Enroll(BiometricUnit& unit, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor, const EnrollHooks& hooks,
                     const std::vector<uint8_t>& payload = {});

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

}  // namespace wbiohost
