#include "database_file.h"

#include <algorithm>
#include <cstring>

#include "win32.h"

namespace {

// The database may be read while another reader or writer has it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

bool ReadUpTo(HANDLE file, uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
        DWORD read = 0;
        if (!ReadFile(file, bytes + done, chunk, &read, nullptr)) {
            return false;
        }
        if (read == 0) {
            return true;  // end of file: the rest stays free slots
        }
        done += std::min<size_t>(read, chunk);
    }
    return true;
}

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes + done, chunk, &written, nullptr) || written != chunk) {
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

std::wstring TemporaryPathFor(const std::wstring& path) {
    return path + L".tmp";
}

bool LoadDatabase(WINIBIO_STORAGE_CONTEXT& context) {
    if (context.m_DatabaseSize != 0) {
        std::memset(context.m_Database, 0, context.m_DatabaseSize);
    }
    FileHandle file(CreateFileW(context.m_FilePath.c_str(), GENERIC_READ, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        return false;
    }
    if (!ReadUpTo(file.Get(), context.m_Database, context.m_DatabaseSize)) {
        // Half an image is not a shorter file: nothing of it may be worked on.
        const DWORD error = GetLastError();
        if (context.m_DatabaseSize != 0) {
            std::memset(context.m_Database, 0, context.m_DatabaseSize);
        }
        SetLastError(error);
        return false;
    }
    return true;
}

bool SaveDatabase(WINIBIO_STORAGE_CONTEXT& context) {
    return WriteDatabaseFile(context.m_FilePath, context.m_Database, context.m_DatabaseSize,
                             Replace::Existing);
}

bool WriteDatabaseFile(const std::wstring& path, const uint8_t* bytes, size_t size,
                       Replace replace) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const std::wstring temporary = TemporaryPathFor(path);
    FileHandle file(CreateTemporary(temporary));
    if (!file.IsOpen()) {
        return false;
    }
    bool written = WriteAll(file.Get(), bytes, size) && FlushFileBuffers(file.Get());
    written = file.Close() && written;
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (replace == Replace::Existing ? MOVEFILE_REPLACE_EXISTING : 0);
    if (written && MoveFileExW(temporary.c_str(), path.c_str(), flags)) {
        return true;
    }
    const DWORD error = GetLastError();
    // A rename that took place but whose folder could not be flushed has put
    // the whole new file in place: that is the content to report.
    if (written && GetFileAttributesW(temporary.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    // The database keeps its old content; the half-made copy goes.
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    return false;
}
