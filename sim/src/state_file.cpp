#include "state_file.h"

#include <algorithm>
#include <optional>

#include "foundation/crash_safe_file.h"
#include "foundation/file_handle.h"

namespace qorsim::detail {
namespace {

constexpr DWORD kChunk = 1u << 16;

// The wide path of a UTF-8 one; nothing for text that is not UTF-8.
std::optional<std::wstring> WidePath(const std::string& path) {
    std::wstring wide;
    for (size_t i = 0; i < path.size();) {
        const auto lead = static_cast<unsigned char>(path[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > path.size()) {
            return std::nullopt;
        }
        uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(path[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = code << 6 | (next & 0x3F);
        }
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        wide += static_cast<wchar_t>(code);
        i += length;
    }
    return wide;
}

DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = GetLastError();
    return error != 0 ? error : fallback;
}

}  // namespace

std::string TemporaryStatePath(const std::string& path) {
    return path + ".tmp";
}

DWORD ReadStateFile(const std::string& path, size_t limit, std::string* text) {
    const std::optional<std::wstring> wide = WidePath(path);
    if (!wide) {
        return ERROR_INVALID_PARAMETER;
    }
    FileHandle file(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        return LastErrorOr(ERROR_GEN_FAILURE);
    }
    std::string content;
    std::string chunk(kChunk, '\0');
    while (content.size() <= limit) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), chunk.data(), kChunk, &read, nullptr)) {
            return LastErrorOr(ERROR_GEN_FAILURE);
        }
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
    if (!wide || path.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    return WriteFileCrashSafely(*wide, text.data(), text.size(),
                                replaceExisting ? ExistingFile::Replace : ExistingFile::Keep);
}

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
        default:
            text = "I/O error";
            break;
    }
    return text + " (Win32 error " + std::to_string(error) + ")";
}

}  // namespace qorsim::detail
