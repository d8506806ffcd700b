// The state file on disk, through the platform's file calls (so its file-call
// faults reach every step). A save never writes the file in place but goes
// through the adapters' crash-safe save (foundation/crash_safe_file.h), so a
// crash or an I/O error leaves the old file or the new one, never a part of
// either, and a scanner holding the file for a moment is waited for.
#pragma once

#include <string>

#include "win32.h"

namespace qorsim::detail {

// The temporary file a save writes before renaming it over `path`.
std::string TemporaryStatePath(const std::string& path);

// Reads the whole file into `text`, up to one byte beyond `limit` (so a larger
// file is seen as larger). 0, or the Win32 error of the step that failed.
DWORD ReadStateFile(const std::string& path, size_t limit, std::string* text);

// Writes `text` as the whole content of `path` crash-safely. Without
// `replaceExisting` an existing file is left alone (ERROR_ALREADY_EXISTS). 0, or
// the Win32 error of the step that failed; the file is then as it was and no
// temporary file is left.
DWORD WriteStateFile(const std::string& path, const std::string& text, bool replaceExisting);

// "the file does not exist (Win32 error 2)" and the like.
std::string DescribeWin32Error(DWORD error);

}  // namespace qorsim::detail
