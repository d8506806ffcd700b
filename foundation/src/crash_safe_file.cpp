#include "foundation/crash_safe_file.h"

#include <algorithm>

#include "foundation/file_handle.h"

namespace {

constexpr size_t kChunk = 1u << 20;

DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

// The errors a scanner holding the file causes, which clear by themselves.
bool IsTransient(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

// Runs `step` (true on success, else the last error set) until it succeeds,
// fails with an error that is not transient, or has used up its retries.
template <class Step>
bool Retrying(Step step) {
    for (int retry = 1;; ++retry) {
        if (step()) {
            return true;
        }
        const DWORD error = GetLastError();
        if (!IsTransient(error) || retry > kCrashSafeRetries) {
            SetLastError(error);
            return false;
        }
        Sleep(kCrashSafePauseStepMs * static_cast<DWORD>(retry));
    }
}

bool WriteAll(HANDLE file, const void* bytes, size_t size) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min(size - done, kChunk));
        DWORD written = 0;
        if (!WriteFile(file, data + done, chunk, &written, nullptr) || written != chunk) {
            return false;
        }
        done += chunk;
    }
    return true;
}

HANDLE CreateNew(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Creates the temporary file, replacing one a crash may have left behind.
HANDLE CreateTemporary(const std::wstring& temporary) {
    HANDLE file = INVALID_HANDLE_VALUE;
    Retrying([&] {
        file = CreateNew(temporary);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
            DeleteFileW(temporary.c_str())) {
            file = CreateNew(temporary);
        }
        return file != INVALID_HANDLE_VALUE;
    });
    return file;
}

}  // namespace

std::wstring CrashSafeTemporaryPath(const std::wstring& path) {
    return path + L".tmp";
}

DWORD WriteFileCrashSafely(const std::wstring& path, const void* bytes, size_t size,
                           ExistingFile existing) {
    const std::wstring temporary = CrashSafeTemporaryPath(path);
    FileHandle file(CreateTemporary(temporary));
    if (!file.IsOpen()) {
        return LastErrorOr(ERROR_GEN_FAILURE);
    }
    bool written = WriteAll(file.Get(), bytes, size) && FlushFileBuffers(file.Get());
    DWORD error = written ? ERROR_SUCCESS : LastErrorOr(ERROR_GEN_FAILURE);
    if (!file.Close() && written) {
        written = false;
        error = LastErrorOr(ERROR_GEN_FAILURE);
    }
    if (written) {
        const DWORD flags = MOVEFILE_WRITE_THROUGH |
                            (existing == ExistingFile::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (Retrying(
                [&] { return MoveFileExW(temporary.c_str(), path.c_str(), flags) != FALSE; })) {
            return ERROR_SUCCESS;
        }
        error = LastErrorOr(ERROR_GEN_FAILURE);
        // A rename that took place but whose folder could not be flushed has put
        // the whole new file in place: that is the content to report.
        if (GetFileAttributesW(temporary.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return ERROR_SUCCESS;
        }
    }
    // The file keeps its old content; the half-made copy goes (once a scanner
    // that holds it lets go).
    Retrying([&] { return DeleteFileW(temporary.c_str()) != FALSE; });
    return error;
}
