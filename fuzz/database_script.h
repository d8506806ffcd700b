// How a fuzz_database input is laid out: the chip (enroll count, slot count,
// host-UUID flag, this host's UUID, secure mode, a fault period: every Nth
// request fails when not 0), its template table (slot count x 35 or 52 bytes),
// the database file (a 2-byte length and its bytes), then the steps, one byte
// each followed by their arguments.
#pragma once

#include <cstdint>

enum class DatabaseOp : uint8_t {
    Open,            // OpenDatabase and its reconciliation
    QueryBySubject,  // identity, sub-factor
    QueryByContent,  // sub-factor, element count byte, elements
    WalkRecords,     // record count byte
    AddRecord,       // identity, sub-factor, element count byte, elements, blob sizes and bytes
    DeleteRecord,    // identity, sub-factor
    DatabaseSize,
    Create,  // index element count byte
    Erase,
    Close,
    Reattach,
    Count
};

inline constexpr size_t kChipEntrySize = 35;
inline constexpr size_t kChipEntryWithHostSize = 52;
