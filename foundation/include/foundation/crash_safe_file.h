// A file's whole content written crash-safely: never in place, but into a
// temporary file beside it, flushed to disk and renamed over it, so a crash, a
// full disk or an I/O error leaves either the old file or the new one, never a
// part of either. The template database and the simulator's device state are
// saved this way.
//
// A save reports success only when its own rename succeeded. Each save writes
// under a temporary name of its own ("<path>.tmp", "<path>.1.tmp", ...), which
// it holds open from its creation to its rename: two savers of one path never
// take each other's file, and a temporary file that no one holds is a crash's
// leftover, which the next save removes.
//
// Scanners (antivirus, indexing, backup) open files for a moment without
// sharing delete, so creating the temporary file or renaming it over the file
// can fail with a sharing violation, access denied or a lock violation that
// clears by itself: those two steps are retried, up to 10 times, after pauses
// of 25, 50, ... 250 ms (1.4 s in all). Any other error fails at once.
#pragma once

#include <cstddef>
#include <string>

#include "win32.h"

// How many temporary names a path has: as many saves of it at one time.
inline constexpr unsigned kCrashSafeTemporaryNames = 8;

// The temporary file a save writes beside `path` before renaming it over
// `path`, under the name numbered `slot` (below kCrashSafeTemporaryNames).
std::wstring CrashSafeTemporaryPath(const std::wstring& path, unsigned slot = 0);

// The most characters a temporary name adds to its path.
size_t CrashSafeTemporarySuffixLength();

enum class ExistingFile { Replace, Keep };

// Writes `size` bytes as the whole content of `path`. With ExistingFile::Keep an
// existing file is left alone and the write fails (ERROR_ALREADY_EXISTS). 0, or
// the Win32 error of the step that failed (ERROR_BUSY when every temporary name
// is held by a save under way); the file is then exactly as it was and no
// temporary file of this save is left.
DWORD WriteFileCrashSafely(const std::wstring& path, const void* bytes, size_t size,
                           ExistingFile existing);

// How many times a transient failure of a step is retried, and the growth of
// the pause before each retry.
inline constexpr int kCrashSafeRetries = 10;
inline constexpr DWORD kCrashSafePauseStepMs = 25;
