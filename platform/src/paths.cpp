/*
 * Turns Windows path text into the form POSIX calls take, and states a failed call on such a path
 * as a Win32 error. Both PosixPath overloads measure their input with a bound and end in
 * FinishPath, which holds the checks they share. Failures are reported through the thread's last
 * error.
 */
#include "paths.h"

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "utf16_text.h"
#include "win32_errors.h"

namespace winplat {
namespace {

// Longest path Windows accepts in any form (the \\?\ limit).
constexpr size_t kMaxPathChars = 32767;

std::optional<std::string> FinishPath(std::string path) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    if (path.size() > kMaxPathChars) {
        SetLastError(kErrorFilenameExcedRange);
        return std::nullopt;
    }
    // Safe on UTF-8 bytes: every byte of a multi-byte character is 0x80 or above, so none equals a
    // backslash.
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

}  // namespace

std::optional<std::string> PosixPath(const char* windowsPath) {
    if (windowsPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // Reading stops at 32768 bytes, one over the limit, which is enough for FinishPath to refuse
    // the path.
    return FinishPath(std::string(windowsPath, strnlen(windowsPath, kMaxPathChars + 1)));
}

std::optional<std::string> PosixPath(const wchar_t* windowsPath) {
    if (windowsPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const size_t length = wcsnlen(windowsPath, kMaxPathChars + 1);
    if (length > kMaxPathChars) {
        SetLastError(kErrorFilenameExcedRange);
        return std::nullopt;
    }
    std::optional<std::string> utf8 = Utf16ToUtf8(std::wstring_view(windowsPath, length));
    if (!utf8) {
        SetLastError(kErrorInvalidName);
        return std::nullopt;
    }
    return FinishPath(std::move(*utf8));
}

// Trailing slashes are skipped first: "/a/b/" gives "/a". "/a" and "/" both give "/", as the
// root's slash is kept.
std::string FolderOf(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) {
        return std::string(1, '.');
    }
    return path.substr(0, slash == 0 ? 1 : slash);
}

void SetLastErrorForPath(int error, const std::string& path) {
    if (error != ENOENT) {
        SetLastError(Win32ErrorFromErrno(error));
        return;
    }
    const std::string folder = FolderOf(path);
    struct stat status {};
    const bool folderExists = stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    SetLastError(folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
}

}  // namespace winplat
