#include "paths.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <unistd.h>

#include "name_case.h"
#include "utf16_text.h"
#include "win32_errors.h"

namespace winplat {
namespace {

// Longest path Windows accepts in any form (the \\?\ limit).
constexpr size_t kMaxPathChars = 32767;
// The prefix that lifts the MAX_PATH limit; it is no part of the name.
constexpr std::string_view kLongPathPrefix = "\\\\?\\";

// The characters of `path` as Windows counts them against MAX_PATH: those of
// the full path, a relative one being completed with the current folder.
size_t FullPathLength(const std::string& path, size_t characters) {
    if (path[0] == '/' || path[0] == '\\') {
        return characters;
    }
    char folder[4096];
    return getcwd(folder, sizeof folder) != nullptr ? strlen(folder) + 1 + characters : characters;
}

// `characters`: the length of the path in the caller's characters (UTF-16
// units for a wide path). Without the long-path prefix a path of MAX_PATH
// characters or more does not reach the file system, as on Windows.
std::optional<std::string> FinishPath(std::string path, size_t characters) {
    const bool longForm = path.rfind(kLongPathPrefix, 0) == 0;
    if (longForm) {
        path.erase(0, kLongPathPrefix.size());
        characters -= kLongPathPrefix.size();
    }
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    if (characters > kMaxPathChars) {
        SetLastError(kErrorFilenameExcedRange);
        return std::nullopt;
    }
    if (!longForm && FullPathLength(path, characters) >= MAX_PATH) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return ResolveNameCase(path);
}

}  // namespace

std::optional<std::string> PosixPath(const char* windowsPath) {
    if (windowsPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::string path(windowsPath, strnlen(windowsPath, kMaxPathChars + kLongPathPrefix.size() + 1));
    const size_t characters = path.size();
    return FinishPath(std::move(path), characters);
}

std::optional<std::string> PosixPath(const wchar_t* windowsPath) {
    if (windowsPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const size_t length = wcsnlen(windowsPath, kMaxPathChars + kLongPathPrefix.size() + 1);
    if (length > kMaxPathChars + kLongPathPrefix.size()) {
        SetLastError(kErrorFilenameExcedRange);
        return std::nullopt;
    }
    std::optional<std::string> utf8 = Utf16ToUtf8(std::wstring_view(windowsPath, length));
    if (!utf8) {
        SetLastError(kErrorInvalidName);
        return std::nullopt;
    }
    return FinishPath(std::move(*utf8), length);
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
