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

// A save holds its temporary file open from its creation to its rename, and
// shares it all the while so that its own rename, and readers of the renamed
// file, may open it.
HANDLE CreateNew(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Deletes the temporary file `path` when no one holds it open: a save that is
// under way always does, so what is left is a crash's. True when it is gone.
bool RemoveIfAbandoned(const std::wstring& path) {
    HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    CloseHandle(probe);
    return DeleteFileW(path.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Creates the first temporary name that no other save holds, replacing a
// crash's leftover under it. `slot` receives the name's number.
HANDLE CreateTemporary(const std::wstring& path, unsigned& slot) {
    for (slot = 0; slot < kCrashSafeTemporaryNames; ++slot) {
        const std::wstring temporary = CrashSafeTemporaryPath(path, slot);
        HANDLE file = INVALID_HANDLE_VALUE;
        const bool created = Retrying([&] {
            file = CreateNew(temporary);
            if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
                if (!RemoveIfAbandoned(temporary)) {
                    SetLastError(ERROR_FILE_EXISTS);  // another save's: the next name
                    return false;
                }
                file = CreateNew(temporary);
            }
            return file != INVALID_HANDLE_VALUE;
        });
        if (created) {
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(ERROR_BUSY);
    return INVALID_HANDLE_VALUE;
}

// Leftovers of crashes under the names after `slot`, which this save did not visit.
void RemoveLaterLeftovers(const std::wstring& path, unsigned slot) {
    for (unsigned later = slot + 1; later < kCrashSafeTemporaryNames; ++later) {
        const std::wstring temporary = CrashSafeTemporaryPath(path, later);
        if (GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES) {
            RemoveIfAbandoned(temporary);
        }
    }
}

}  // namespace

std::wstring CrashSafeTemporaryPath(const std::wstring& path, unsigned slot) {
    return slot == 0 ? path + L".tmp" : path + L"." + std::to_wstring(slot) + L".tmp";
}

size_t CrashSafeTemporarySuffixLength() {
    return CrashSafeTemporaryPath(std::wstring(), kCrashSafeTemporaryNames - 1).size();
}

DWORD WriteFileCrashSafely(const std::wstring& path, const void* bytes, size_t size,
                           ExistingFile existing) {
    unsigned slot = 0;
    FileHandle file(CreateTemporary(path, slot));
    if (!file.IsOpen()) {
        return LastErrorOr(ERROR_GEN_FAILURE);
    }
    const std::wstring temporary = CrashSafeTemporaryPath(path, slot);
    DWORD error = ERROR_SUCCESS;
    if (WriteAll(file.Get(), bytes, size) && FlushFileBuffers(file.Get())) {
        const DWORD flags = MOVEFILE_WRITE_THROUGH |
                            (existing == ExistingFile::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
        // Only this save's own rename puts its content in place: a rename that
        // failed has not happened, whatever the names show afterwards.
        if (Retrying(
                [&] { return MoveFileExW(temporary.c_str(), path.c_str(), flags) != FALSE; })) {
            // The content was on disk before the rename: the close loses nothing.
            file.Close();
            RemoveLaterLeftovers(path, slot);
            return ERROR_SUCCESS;
        }
    }
    error = LastErrorOr(ERROR_GEN_FAILURE);
    // The file keeps its old content; the half-made copy goes (once a scanner
    // that holds it lets go).
    file.Close();
    Retrying([&] {
        return DeleteFileW(temporary.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
    });
    RemoveLaterLeftovers(path, slot);
    return error;
}
