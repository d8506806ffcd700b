// A file's whole content written crash-safely: never in place, but into a
// temporary file beside it, flushed to disk and renamed over it, so a crash, a
// full disk or an I/O error leaves either the old file or the new one, never a
// part of either. The template database and the simulator's device state are
// saved this way.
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

// The temporary file a save writes beside `path` before renaming it over `path`.
std::wstring CrashSafeTemporaryPath(const std::wstring& path);

enum class ExistingFile { Replace, Keep };

// Writes `size` bytes as the whole content of `path`. With ExistingFile::Keep an
// existing file is left alone and the write fails (ERROR_ALREADY_EXISTS). 0, or
// the Win32 error of the step that failed; the file is then exactly as it was
// and no temporary file is left.
DWORD WriteFileCrashSafely(const std::wstring& path, const void* bytes, size_t size,
                           ExistingFile existing);

// How many times a transient failure of a step is retried, and the growth of
// the pause before each retry.
inline constexpr int kCrashSafeRetries = 10;
inline constexpr DWORD kCrashSafePauseStepMs = 25;
