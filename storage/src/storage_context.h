// The storage adapter's per-pipeline state, reached through Pipeline->StorageContext.
// The block comes zero-filled from the process heap at Attach; the context is
// then constructed in it (it owns a path and a result set) and destroyed before
// Detach frees the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wbf.h"

inline constexpr ULONG kRememberedSidRoom = 28;
inline constexpr ULONG kHandedOutIndexElements = 4;

struct _WINIBIO_STORAGE_CONTEXT {
    WINBIO_UUID m_DatabaseId;                // DatabaseId of the last CreateDatabase
    WINBIO_UUID m_DataFormat;                // data format of the last CreateDatabase
    std::wstring m_FilePath;                 // database file of the last OpenDatabase
    ULONG m_IndexElementCount;               // index elements of every record
    ULONG m_RecordCount;                     // entries in m_QueryResult
    ULONG m_RecordIndex;                     // the record cursor
    ULONG m_QueryCount;                      // QueryBySubject calls since the last reset
    ULONG m_bSecureConnect;                  // the sensor's secure mode (low byte)
    LONG m_DeleteRecordLoop;                 // DeleteRecord calls since the last reset
    WINBIO_IDENTITY m_Identity;              // identity lent out by GetCurrentRecord
    std::vector<ULONG> m_QueryResult;        // database slots of the last query, ascending
    UCHAR m_AccountSid[kRememberedSidRoom];  // SID remembered by an unsuccessful query
    ULONG m_AccountSidSize;                  // meaningful bytes of m_AccountSid (at most 28)
    ULONG m_Fingers;                         // template slots of the chip and of the file
    ULONG m_bHostUuid;                       // chip entries carry the enrolling host (52 bytes)
    ULONG m_bLayoutAssumed;   // the driver did not say: m_Fingers and m_bHostUuid are the defaults
    UCHAR m_HostUuid[16];     // this host as the chip knows it
    PUCHAR m_pFwTemplate;     // m_FwTemplateSize bytes: the chip's template table
    ULONG m_FwTemplateSize;   // m_Fingers x 52 or x 35
    ULONG m_bFwTemplateRead;  // m_pFwTemplate is the driver's last full answer
    PUCHAR m_Database;        // m_DatabaseSize bytes: the image of the file
    ULONG m_DatabaseSize;     // m_Fingers x 124
    ULONG m_IndexVector[kHandedOutIndexElements];  // index vector lent out by GetCurrentRecord
    uint64_t m_LogFile;  // the log file this unit's Attach opened, closed at Detach
};

// Empties the result set (m_QueryResult and m_RecordCount change together).
inline void EmptyResultSet(WINIBIO_STORAGE_CONTEXT& context) {
    context.m_QueryResult.clear();
    context.m_RecordCount = 0;
}

// Zeroes the first m_AccountSidSize bytes of the remembered SID (never more than it holds).
void ForgetAccountSid(WINIBIO_STORAGE_CONTEXT& context);
