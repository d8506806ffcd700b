// Whether a database path names something, and whether its folder exists.
#pragma once

#include "win32.h"

// Present: its attributes can be read and mark a file or a folder.
bool IsPathPresent(LPCWSTR path);
// The folder part of `path` (before its last '\' or '/') exists. A path without
// a folder part fails.
bool ParentFolderExists(LPCWSTR path);
