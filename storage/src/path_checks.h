// Whether a database path names something, and whether its folder exists.
#pragma once

#include "wbf.h"

// Present: its attributes can be read and mark a file or a folder.
bool IsPathPresent(LPCWSTR path);
// The folder part of `path` (before its last '\' or '/') exists. A path without
// a folder part fails.
bool ParentFolderExists(LPCWSTR path);
// The first test of the database slots: S_OK when the path's folder exists,
// else WINBIO_E_DATABASE_CANT_CREATE after the error line under `function`.
HRESULT CheckDatabaseFolder(LPCWSTR path, const char* function);
