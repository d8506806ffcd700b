// Windows paths as POSIX paths: `\` and `/` both separate, wide text becomes
// UTF-8. The calls that fail set the thread's last error.
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>

#include "win32.h"

namespace winplat {

// The POSIX path of a Windows path, or nothing (last error set) when it is
// missing, empty, too long or not valid text (wide text is UTF-16, see
// utf16_text.h: an unpaired surrogate or an element above 0xFFFF is not).
// Too long: MAX_PATH characters or more (the full path), as ERROR_PATH_NOT_FOUND,
// unless it has the long form "\\?\", which may reach 32,767 characters.
// Names are matched regardless of case, as on Windows (name_case.h).
std::optional<std::string> PosixPath(const char* windowsPath);
std::optional<std::string> PosixPath(const wchar_t* windowsPath);

// The folder that holds `path` (a POSIX path): "." for a bare name.
std::string FolderOf(const std::string& path);

// Sets the last error for a call on `path` that failed with `error` (errno). A
// missing entry is ERROR_FILE_NOT_FOUND when its folder exists and
// ERROR_PATH_NOT_FOUND when the folder itself is missing, as on Windows.
void SetLastErrorForPath(int error, const std::string& path);

// The read-only attribute is the owner write bit.
inline bool IsReadOnly(const struct stat& status) {
    return (status.st_mode & S_IWUSR) == 0;
}

}  // namespace winplat
