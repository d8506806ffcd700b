// Log lines shared by the database slots.
#pragma once

#include "wbf.h"

// "<label>:%#x %#x ... " with Data1, Data2, Data3 and the eight bytes of Data4.
void LogGuidFields(const char* function, const char* label, const WINBIO_UUID& guid);
