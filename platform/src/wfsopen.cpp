// The C runtime's _wfsopen: fopen with a Windows path and a wide mode. The
// sharing flag has no POSIX counterpart. As on Windows, a folder cannot be
// opened and a read-only file cannot be opened for writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "call_guard.h"
#include "file_faults.h"
#include "paths.h"
#include "win32_errors.h"

using namespace winplat;

namespace {

struct OpenMode {
    int flags = 0;
    bool truncate = false;
    const char* fdopenMode = nullptr;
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
            parsed = {plus ? O_RDWR : O_RDONLY, false, plus ? "r+" : "r"};
            break;
        case L'w':
            parsed = {(plus ? O_RDWR : O_WRONLY) | O_CREAT, true, plus ? "w+" : "w"};
            break;
        case L'a':
            parsed = {(plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND, false, plus ? "a+" : "a"};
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

FILE* _wfsopen(const wchar_t* filename, const wchar_t* mode, int /*shflag*/) {
    return GuardedCall<FILE*>(nullptr, [&]() -> FILE* {
        OpenMode parsed;
        if (filename == nullptr || mode == nullptr || !ParseMode(mode, parsed)) {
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
        const int descriptor = ::open(path->c_str(), parsed.flags | O_CLOEXEC | O_NOCTTY, 0644);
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
        // Truncating only now keeps a refused read-only file intact.
        if (parsed.truncate && ::ftruncate(descriptor, 0) != 0) {
            return FailAndClose(descriptor, errno);
        }
        FILE* stream = ::fdopen(descriptor, parsed.fdopenMode);
        if (stream == nullptr) {
            return FailAndClose(descriptor, errno);
        }
        return stream;
    });
}
