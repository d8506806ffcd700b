// The C runtime's _wfsopen: fopen with a Windows path, a wide mode and a
// sharing flag. As on Windows, a folder cannot be opened, a read-only file
// cannot be opened for writing, and the share modes of the file's open handles
// hold (open_files.h). The runtime never shares delete: _SH_DENYNO shares
// reading and writing, _SH_DENYWR reading, _SH_DENYRD writing, _SH_DENYRW
// nothing. It asks for read access with "r" and every '+' mode, and for write
// access with "w", "a" and every '+' mode. The stream's close (fclose) ends its
// sharing, so the stream runs through a cookie.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "call_guard.h"
#include "file_faults.h"
#include "open_files.h"
#include "paths.h"
#include "win32_errors.h"

using namespace winplat;

namespace {

struct OpenMode {
    int flags = 0;
    bool truncate = false;
    const char* streamMode = nullptr;
    FileAccess access;
};

// Parses "r", "w", "a", each with an optional '+', plus the runtime's modifier
// letters ('b', 't', 'x' and the Windows-only ones); a ",ccs=" suffix is ignored.
bool ParseMode(const wchar_t* mode, OpenMode& parsed) {
    bool plus = false;
    bool exclusive = false;
    const wchar_t kind = mode[0];
    if (kind == L'\0') {
        return false;
    }
    for (const wchar_t* p = mode + 1; *p != L'\0' && *p != L','; ++p) {
        switch (*p) {
            case L'+':
                plus = true;
                break;
            case L'x':
                exclusive = true;
                break;
            case L'b':
            case L't':
            case L'c':
            case L'n':
            case L'N':
            case L'S':
            case L'R':
            case L'T':
            case L'D':
                break;
            default:
                return false;
        }
    }
    switch (kind) {
        case L'r':
            parsed = {plus ? O_RDWR : O_RDONLY, false, plus ? "r+" : "r", {true, plus, false}};
            break;
        case L'w':
            parsed = {
                (plus ? O_RDWR : O_WRONLY) | O_CREAT, true, plus ? "w+" : "w", {plus, true, false}};
            break;
        case L'a':
            parsed = {(plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND,
                      false,
                      plus ? "a+" : "a",
                      {plus, true, false}};
            break;
        default:
            return false;
    }
    if (exclusive) {
        if (kind != L'w') {
            return false;
        }
        parsed.flags |= O_EXCL;
    }
    return true;
}

// The share mode of a sharing flag; nothing for an unknown flag.
std::optional<DWORD> ShareModeOf(int shflag) {
    switch (shflag) {
        case _SH_DENYRW:
            return 0;
        case _SH_DENYWR:
            return FILE_SHARE_READ;
        case _SH_DENYRD:
            return FILE_SHARE_WRITE;
        case _SH_DENYNO:
            return FILE_SHARE_READ | FILE_SHARE_WRITE;
        default:
            return std::nullopt;
    }
}

// The stream's file: its descriptor and its place among the file's handles.
struct StreamFile {
    int descriptor;
    ShareClaim claim;
};

ssize_t StreamRead(void* cookie, char* buffer, size_t size) {
    ssize_t read = 0;
    do {
        read = ::read(static_cast<StreamFile*>(cookie)->descriptor, buffer, size);
    } while (read < 0 && errno == EINTR);
    return read;
}

ssize_t StreamWrite(void* cookie, const char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written =
            ::write(static_cast<StreamFile*>(cookie)->descriptor, buffer + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

int StreamSeek(void* cookie, off64_t* offset, int whence) {
    const off64_t position =
        ::lseek64(static_cast<StreamFile*>(cookie)->descriptor, *offset, whence);
    if (position < 0) {
        return -1;
    }
    *offset = position;
    return 0;
}

int StreamClose(void* cookie) {
    auto* file = static_cast<StreamFile*>(cookie);
    file->claim.Release();
    const int result = ::close(file->descriptor);
    delete file;
    return result;
}

FILE* Fail(int error) {
    errno = error;
    SetLastError(Win32ErrorFromErrno(error));
    return nullptr;
}

// The errno a C runtime sets beside an injected Win32 error.
int ErrnoForInjected(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case kErrorDiskFull:
            return ENOSPC;
        case kErrorTooManyOpenFiles:
            return EMFILE;
        default:
            return EIO;
    }
}

FILE* FailAndClose(int descriptor, int error) {
    ::close(descriptor);
    return Fail(error);
}

}  // namespace

FILE* _wfsopen(const wchar_t* filename, const wchar_t* mode, int shflag) {
    return GuardedCall<FILE*>(nullptr, [&]() -> FILE* {
        OpenMode parsed;
        const std::optional<DWORD> share = ShareModeOf(shflag);
        if (filename == nullptr || mode == nullptr || !share || !ParseMode(mode, parsed)) {
            return Fail(EINVAL);
        }
        const std::optional<std::string> path = PosixPath(filename);
        if (!path) {
            errno = GetLastError() == kErrorInvalidName          ? EINVAL
                    : GetLastError() == kErrorFilenameExcedRange ? ENAMETOOLONG
                                                                 : ENOENT;
            return nullptr;
        }
        if (const std::optional<DWORD> fault =
                CountFileCall(WINPLAT_FILE_OPEN, AbsolutePath(*path))) {
            SetLastError(*fault);
            errno = ErrnoForInjected(*fault);
            return nullptr;
        }
        int descriptor = -1;
        ShareClaim claim;
        {
            OpenFilesLock openFiles;
            // A delete-pending name refuses every open, a creating one included.
            if (const DWORD pending = openFiles.PendingDeleteAt(*path)) {
                SetLastError(pending);
                errno = EACCES;
                return nullptr;
            }
            descriptor = ::open(path->c_str(), parsed.flags | O_CLOEXEC | O_NOCTTY, 0644);
            if (descriptor < 0) {
                const int error = errno;
                SetLastErrorForPath(error, *path);
                errno = error;
                return nullptr;
            }
            struct stat status {};
            if (::fstat(descriptor, &status) != 0) {
                return FailAndClose(descriptor, errno);
            }
            const bool forWriting = (parsed.flags & (O_WRONLY | O_RDWR)) != 0;
            if (S_ISDIR(status.st_mode) || (forWriting && IsReadOnly(status))) {
                return FailAndClose(descriptor, EACCES);
            }
            if (const DWORD refusal = openFiles.RefusalToOpen(status, parsed.access, *share)) {
                ::close(descriptor);
                SetLastError(refusal);
                errno = EACCES;
                return nullptr;
            }
            try {
                claim = openFiles.Claim(status, parsed.access, *share);
            } catch (...) {
                return FailAndClose(descriptor, ENOMEM);
            }
        }
        // Truncating only now keeps a refused file intact.
        if (parsed.truncate && ::ftruncate(descriptor, 0) != 0) {
            return FailAndClose(descriptor, errno);
        }
        auto* file = new (std::nothrow) StreamFile{descriptor, std::move(claim)};
        if (file == nullptr) {
            return FailAndClose(descriptor, ENOMEM);
        }
        static const cookie_io_functions_t kStreamCalls{StreamRead, StreamWrite, StreamSeek,
                                                        StreamClose};
        FILE* stream = ::fopencookie(file, parsed.streamMode, kStreamCalls);
        if (stream == nullptr) {
            const int error = errno;
            claim = std::move(file->claim);
            delete file;
            return FailAndClose(descriptor, error);
        }
        return stream;
    });
}
