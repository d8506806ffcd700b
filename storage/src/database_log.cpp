/*
 * Writes a GUID as one trace line of eleven hex fields without padding, so a byte 0x05 shows as
 * 0x5 and a zero as 0.
 */
#include "database_log.h"

#include "foundation/log.h"

void LogGuidFields(const char* function, const char* label, const WINBIO_UUID& guid) {
    QLOG(LOG_LEVEL_TRACE, function, "%s:%#x %#x %#x %#x %#x %#x %#x %#x %#x %#x %#x", label,
         static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
         guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}
