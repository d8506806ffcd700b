#include "paths.h"

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "win32_errors.h"

namespace winplat {
namespace {

// Longest path Windows accepts in any form (the \\?\ limit).
constexpr size_t kMaxPathChars = 32767;

void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::optional<std::string> FinishPath(std::string path) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    if (path.size() > kMaxPathChars) {
        SetLastError(kErrorFilenameExcedRange);
        return std::nullopt;
    }
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

}  // namespace

std::optional<std::string> WideToUtf8(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        char32_t code = static_cast<char32_t>(*p);
        if (IsHighSurrogate(code) && IsLowSurrogate(static_cast<char32_t>(p[1]))) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        } else if (IsHighSurrogate(code) || IsLowSurrogate(code) || code > 0x10FFFF) {
            return std::nullopt;
        }
        AppendUtf8(code, out);
    }
    return out;
}

std::optional<std::string> PosixPath(const char* windowsPath) {
    if (windowsPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    return FinishPath(std::string(windowsPath, strnlen(windowsPath, kMaxPathChars + 1)));
}

std::optional<std::string> PosixPath(const wchar_t* windowsPath) {
    if (windowsPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    if (wcsnlen(windowsPath, kMaxPathChars + 1) > kMaxPathChars) {
        SetLastError(kErrorFilenameExcedRange);
        return std::nullopt;
    }
    std::optional<std::string> utf8 = WideToUtf8(windowsPath);
    if (!utf8) {
        SetLastError(kErrorInvalidName);
        return std::nullopt;
    }
    return FinishPath(std::move(*utf8));
}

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
