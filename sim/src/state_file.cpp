/*
 * Moves the state file's text between memory and disk and puts Win32 errors into words. Reading
 * and writing both take a UTF-8 path, convert it to UTF-16 first and return 0 or a Win32 error
 * code, which DescribeWin32Error can turn into a message. The text itself is not interpreted here.
 */
#include "state_file.h"

#include <algorithm>
#include <optional>

#include "foundation/crash_safe_file.h"
#include "foundation/file_handle.h"
#include "utf16_text.h"

namespace qorsim::detail {
namespace {

constexpr DWORD kChunk = 1u << 16;
// Windows's ERROR_INVALID_NAME: a path that is not valid text.
constexpr DWORD kErrorInvalidName = 123;

// The wide (UTF-16) path of a UTF-8 one; nothing for text that is not UTF-8.
std::optional<std::wstring> WidePath(const std::string& path) {
    return winplat::Utf8ToUtf16(path);
}

// Must follow the failed call directly, before another call can change the last error. The
// fallback keeps a failure from being returned as 0, which callers read as success.
DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = GetLastError();
    return error != 0 ? error : fallback;
}

}  // namespace

// The suffix follows the whole name, so "a.json" gives "a.json.tmp" in the same folder.
std::string TemporaryStatePath(const std::string& path) {
    return path + ".tmp";
}

// *text is assigned only on success, so a read that fails halfway leaves it as it was.
DWORD ReadStateFile(const std::string& path, size_t limit, std::string* text) {
    const std::optional<std::wstring> wide = WidePath(path);
    if (!wide) {
        return kErrorInvalidName;
    }
    FileHandle file(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        return LastErrorOr(ERROR_GEN_FAILURE);
    }
    std::string content;
    std::string chunk(kChunk, '\0');
    // Stops only once the content exceeds the limit, so an oversized file still returns 0 but with
    // more than `limit` bytes, at most one chunk more. The caller can tell it by its size, whereas
    // a file of exactly `limit` bytes is read whole.
    while (content.size() <= limit) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), chunk.data(), kChunk, &read, nullptr)) {
            return LastErrorOr(ERROR_GEN_FAILURE);
        }
        // A successful read of zero bytes marks the end of the file.
        if (read == 0) {
            break;
        }
        content.append(chunk.data(), std::min<DWORD>(read, kChunk));
    }
    *text = std::move(content);
    return 0;
}

DWORD WriteStateFile(const std::string& path, const std::string& text, bool replaceExisting) {
    const std::optional<std::wstring> wide = WidePath(path);
    if (!wide) {
        return kErrorInvalidName;
    }
    // An empty path is valid UTF-8, so it needs a test of its own.
    if (path.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    return WriteFileCrashSafely(*wide, text.data(), text.size(),
                                replaceExisting ? ExistingFile::Replace : ExistingFile::Keep);
}

// The code is appended in each case, so even the general "I/O error" can be traced;
// ERROR_ACCESS_DENIED gives "access denied (Win32 error 5)".
std::string DescribeWin32Error(DWORD error) {
    std::string text;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            text = "the file does not exist";
            break;
        case ERROR_PATH_NOT_FOUND:
            text = "its folder does not exist";
            break;
        case ERROR_ACCESS_DENIED:
            text = "access denied";
            break;
        case ERROR_SHARING_VIOLATION:
            text = "the file is in use";
            break;
        case ERROR_DISK_FULL:
            text = "the disk is full";
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            text = "the file already exists";
            break;
        case ERROR_INVALID_PARAMETER:
            text = "the path is not valid";
            break;
        case kErrorInvalidName:
            text = "the path is not valid UTF-8";
            break;
        default:
            text = "I/O error";
            break;
    }
    return text + " (Win32 error " + std::to_string(error) + ")";
}

}  // namespace qorsim::detail
