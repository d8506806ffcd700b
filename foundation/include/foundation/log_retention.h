// The log folder keeps the newest files of each adapter only: every Attach
// makes one, and a service that sleeps and wakes for years would otherwise
// fill the disk with them.
#pragma once

#include <cstddef>

// Files of each adapter that the folder keeps, by the time in their names:
// weeks of a laptop's sleep and wake cycles, enough to look back on a fault.
inline constexpr size_t kLogFilesKept = 100;

// Deletes the files "<prefix>_<14 digits>.txt" of `folder` beyond the newest
// `keep`. Only plain files of exactly that name go: never a folder, a link or
// a file of another name; a file still open (a unit attached now) stays, as
// Windows refuses to delete it. Nothing is reported; the caller carries on.
void PruneAdapterLogs(const char* folder, const char* prefix, size_t keep) noexcept;
