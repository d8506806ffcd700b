// The storage adapter's database file on a real Windows file system: created
// through the crash-safe save (temporary file, flush, rename) with its path
// in the log through the wide "%S" conversion.
#pragma once

#include <string>

#include "smoke_tally.h"
#include "wbf.h"

// Runs CreateDatabase twice on an attached storage pipeline, in a new folder
// under the temporary folder that it removes again.
void CheckCreateDatabase(SmokeTally& tally, const WINBIO_STORAGE_INTERFACE& table,
                         WINBIO_PIPELINE& pipeline, const std::wstring& logFolder);
