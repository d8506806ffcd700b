// Whether a database path leaves room for the names of its saves.
#pragma once

#include "wbf.h"

// S_OK when the longest temporary name a save of `path` writes stays below
// MAX_PATH characters, or `path` has the long form ("\\?\"), which lifts the
// limit. Otherwise `refusal`, after the error line under `function`: such a
// database would open and then fail every save.
HRESULT CheckDatabasePathLength(LPCWSTR path, const char* function, HRESULT refusal);
