#include "state_file.h"

#include <algorithm>
#include <optional>

#include "utf16_text.h"

namespace qorsim::detail {
namespace {

constexpr DWORD kChunk = 1u << 16;
// Windows's ERROR_INVALID_NAME: a path that is not valid text.
constexpr DWORD kErrorInvalidName = 123;

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    // True when the handle closed cleanly (or was not open).
    bool Close() {
        if (m_handle == INVALID_HANDLE_VALUE) {
            return true;
        }
        const BOOL closed = CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed != FALSE;
    }

  private:
    HANDLE m_handle;
};

// The wide (UTF-16) path of a UTF-8 one; nothing for text that is not UTF-8.
std::optional<std::wstring> WidePath(const std::string& path) {
    return winplat::Utf8ToUtf16(path);
}

DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = GetLastError();
    return error != 0 ? error : fallback;
}

bool WriteAll(HANDLE file, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, kChunk));
        DWORD written = 0;
        if (!WriteFile(file, text.data() + done, chunk, &written, nullptr) || written != chunk) {
            return false;
        }
        done += chunk;
    }
    return true;
}

// Creates the temporary file, replacing one a crash may have left behind.
HANDLE CreateTemporary(const std::wstring& temporary) {
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
        DeleteFileW(temporary.c_str())) {
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return file;
}

}  // namespace

std::string TemporaryStatePath(const std::string& path) {
    return path + ".tmp";
}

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
    if (!wide) {
        return kErrorInvalidName;
    }
    if (path.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::wstring temporary = *WidePath(TemporaryStatePath(path));
    FileHandle file(CreateTemporary(temporary));
    if (!file.IsOpen()) {
        return LastErrorOr(ERROR_GEN_FAILURE);
    }
    bool written = WriteAll(file.Get(), text) && FlushFileBuffers(file.Get());
    DWORD error = written ? 0 : LastErrorOr(ERROR_GEN_FAILURE);
    if (!file.Close() && written) {
        written = false;
        error = LastErrorOr(ERROR_GEN_FAILURE);
    }
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    if (written) {
        if (MoveFileExW(temporary.c_str(), wide->c_str(), flags)) {
            return 0;
        }
        error = LastErrorOr(ERROR_GEN_FAILURE);
        // A rename that took place but whose folder could not be flushed has put
        // the whole new file in place: that is the content the chip must have.
        if (GetFileAttributesW(temporary.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) {
            return 0;
        }
    }
    // The file keeps its old content; the half-made copy goes.
    DeleteFileW(temporary.c_str());
    return error;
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
