/*
 * Moves the slot image between the context's buffer and the database file. Loading fills the
 * buffer piece by piece, while saving hands the whole buffer to the crash-safe writer. Failures
 * come back as false, with the cause in the thread's last error.
 */
#include "database_file.h"

#include <algorithm>
#include <cstring>

#include "foundation/crash_safe_file.h"
#include "foundation/file_handle.h"
#include "win32.h"

namespace {

// The database may be read while another reader or writer has it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Reads at most 1 MiB per call: 2.5 MiB takes at least three, of 1, 1 and 0.5 MiB. A short file
// counts as success, and only a failed ReadFile gives false.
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

}  // namespace

std::wstring TemporaryPathFor(const std::wstring& path) {
    return CrashSafeTemporaryPath(path);
}

bool LoadDatabase(WINIBIO_STORAGE_CONTEXT& context) {
    // Cleared before the file is even opened, so no records of an earlier load survive. A 248-byte
    // file read into a 1240-byte image fills slots 0 and 1 and leaves 2 to 9 free.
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
    // SaveDatabase ends here when the context has no path yet.
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The writer returns its error as a value. It is passed on as the last error, which this
    // file's callers can read in the same way as after a failed load.
    const DWORD error = WriteFileCrashSafely(
        path, bytes, size,
        replace == Replace::Existing ? ExistingFile::Replace : ExistingFile::Keep);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return false;
    }
    return true;
}
