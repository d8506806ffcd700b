// CreateFileA and CreateFileW on POSIX open(2). Windows semantics kept where
// POSIX differs: a folder cannot be opened as a file, a read-only file cannot be
// opened for writing (even by root), share modes hold between the open handles
// (open_files.h), and a failed call leaves no new file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "call_guard.h"
#include "file_faults.h"
#include "file_object.h"
#include "paths.h"

using namespace winplat;

namespace {

constexpr mode_t kNewFileMode = 0644;
// Bounds the retries when another process creates or removes the file between
// our two open attempts.
constexpr int kOpenOrCreateAttempts = 16;

struct Opened {
    int descriptor = -1;
    bool created = false;
};

Opened OpenOrCreate(const std::string& path, int flags) {
    for (int attempt = 0; attempt < kOpenOrCreateAttempts; ++attempt) {
        int descriptor = ::open(path.c_str(), flags | O_CREAT | O_EXCL, kNewFileMode);
        if (descriptor >= 0 || errno != EEXIST) {
            return {descriptor, descriptor >= 0};
        }
        descriptor = ::open(path.c_str(), flags);
        if (descriptor >= 0 || errno != ENOENT) {
            return {descriptor, false};
        }
    }
    return {};
}

Opened OpenForDisposition(const std::string& path, int flags, DWORD disposition) {
    switch (disposition) {
        case CREATE_NEW: {
            const int descriptor =
                ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, kNewFileMode);
            return {descriptor, descriptor >= 0};
        }
        case CREATE_ALWAYS:
        case OPEN_ALWAYS:
            return OpenOrCreate(path, flags);
        default:  // OPEN_EXISTING, TRUNCATE_EXISTING
            return {::open(path.c_str(), flags), false};
    }
}

// Why an opened file may not be handed out, or 0.
DWORD RefusalFor(const struct stat& status, bool created, bool forWriting) {
    if (S_ISDIR(status.st_mode)) {
        return ERROR_ACCESS_DENIED;
    }
    if (!created && forWriting && IsReadOnly(status)) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

HANDLE Refuse(const Opened& opened, const std::string& path, DWORD error) {
    ::close(opened.descriptor);
    if (opened.created) {
        ::unlink(path.c_str());
    }
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// The body shared by both calls, once the path is in POSIX form.
HANDLE OpenFileHandle(const std::optional<std::string>& path, DWORD dwDesiredAccess,
                      DWORD dwShareMode, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes) {
    if (!path) {
        return INVALID_HANDLE_VALUE;
    }
    const FileAccess rights = FileAccess::FromDesired(dwDesiredAccess);
    const bool forWriting = rights.write;
    // Append rights without write rights: no write of the handle overwrites a byte.
    const bool appendOnly =
        (dwDesiredAccess & FILE_APPEND_DATA) != 0 &&
        (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) == 0;
    const bool forReading = rights.read;
    const bool truncate =
        dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !forWriting)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string absolute = AbsolutePath(*path);
    if (const std::optional<DWORD> fault = CountFileCall(WINPLAT_FILE_OPEN, absolute)) {
        SetLastError(*fault);
        return INVALID_HANDLE_VALUE;
    }

    // Writes go straight to the descriptor, so no flag is needed for write-through.
    const int access =
        (forWriting ? (forReading ? O_RDWR : O_WRONLY) : O_RDONLY) | (appendOnly ? O_APPEND : 0);
    Opened opened;
    ShareClaim claim;
    {
        OpenFilesLock openFiles;
        // A delete-pending name refuses every open, CREATE_NEW included.
        if (const DWORD pending = openFiles.PendingDeleteAt(*path)) {
            SetLastError(pending);
            return INVALID_HANDLE_VALUE;
        }
        opened = OpenForDisposition(*path, access | O_CLOEXEC | O_NOCTTY, dwCreationDisposition);
        if (opened.descriptor < 0) {
            SetLastErrorForPath(errno, *path);
            return INVALID_HANDLE_VALUE;
        }
        struct stat status {};
        if (::fstat(opened.descriptor, &status) != 0) {
            return Refuse(opened, *path, ERROR_GEN_FAILURE);
        }
        DWORD refusal = RefusalFor(status, opened.created, forWriting);
        const FileAccess fileAccess = rights;
        if (refusal == ERROR_SUCCESS) {
            refusal = openFiles.RefusalToOpen(status, fileAccess, dwShareMode);
        }
        if (refusal != ERROR_SUCCESS) {
            return Refuse(opened, *path, refusal);
        }
        try {
            claim = openFiles.Claim(status, fileAccess, dwShareMode);
        } catch (...) {
            return Refuse(opened, *path, ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    // Truncating after the checks keeps a refused file intact.
    if (truncate && !opened.created && ::ftruncate(opened.descriptor, 0) != 0) {
        const int error = errno;
        ::close(opened.descriptor);
        SetLastErrorForPath(error, *path);
        return INVALID_HANDLE_VALUE;
    }
    if (opened.created && (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY)) {
        struct stat status {};
        if (::fstat(opened.descriptor, &status) == 0) {
            ::fchmod(opened.descriptor, status.st_mode & 07777 & ~S_IWUSR);
        }
    }

    std::shared_ptr<FileObject> file;
    try {
        file = std::make_shared<FileObject>(opened.descriptor, forReading, forWriting,
                                            std::move(absolute), std::move(claim));
    } catch (...) {
        claim.Release();
        return Refuse(opened, *path, ERROR_NOT_ENOUGH_MEMORY);
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    try {
        handle = InsertHandle(file);
    } catch (...) {
        file.reset();  // closes the descriptor and gives up its sharing
        if (opened.created) {
            ::unlink(path->c_str());
        }
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    // Windows reports an existing file that CREATE_ALWAYS or OPEN_ALWAYS opened.
    const bool reportExisting = !opened.created && (dwCreationDisposition == CREATE_ALWAYS ||
                                                    dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                          HANDLE /*hTemplateFile*/) {
    return GuardedCall<HANDLE>(INVALID_HANDLE_VALUE, [&] {
        return OpenFileHandle(PosixPath(lpFileName), dwDesiredAccess, dwShareMode,
                              dwCreationDisposition, dwFlagsAndAttributes);
    });
}

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                          HANDLE /*hTemplateFile*/) {
    return GuardedCall<HANDLE>(INVALID_HANDLE_VALUE, [&] {
        return OpenFileHandle(PosixPath(lpFileName), dwDesiredAccess, dwShareMode,
                              dwCreationDisposition, dwFlagsAndAttributes);
    });
}
