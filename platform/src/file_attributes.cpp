// File attributes over POSIX modes: FILE_ATTRIBUTE_READONLY is the owner
// write bit, FILE_ATTRIBUTE_DIRECTORY a folder, FILE_ATTRIBUTE_NORMAL the rest.
// A delete-pending file cannot be looked at (open_files.h).
#include <sys/stat.h>

#include <cerrno>

#include "call_guard.h"
#include "open_files.h"
#include "paths.h"

using namespace winplat;

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    return GuardedCall<DWORD>(INVALID_FILE_ATTRIBUTES, [&]() -> DWORD {
        const std::optional<std::string> path = PosixPath(lpFileName);
        if (!path) {
            return INVALID_FILE_ATTRIBUTES;
        }
        struct stat status {};
        if (::stat(path->c_str(), &status) != 0) {
            SetLastErrorForPath(errno, *path);
            return INVALID_FILE_ATTRIBUTES;
        }
        if (const DWORD pending = OpenFilesLock().PendingDelete(status)) {
            SetLastError(pending);
            return INVALID_FILE_ATTRIBUTES;
        }
        DWORD attributes = 0;
        if (S_ISDIR(status.st_mode)) {
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        }
        if (IsReadOnly(status)) {
            attributes |= FILE_ATTRIBUTE_READONLY;
        }
        // NORMAL is only ever reported alone.
        return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    });
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        const std::optional<std::string> path = PosixPath(lpFileName);
        if (!path) {
            return FALSE;
        }
        struct stat status {};
        if (::stat(path->c_str(), &status) != 0) {
            SetLastErrorForPath(errno, *path);
            return FALSE;
        }
        if (const DWORD pending = OpenFilesLock().PendingDelete(status)) {
            SetLastError(pending);
            return FALSE;
        }
        // Only the read-only attribute has a POSIX counterpart; the others are accepted
        // and have no effect.
        const mode_t mode = status.st_mode & 07777;
        const mode_t wanted =
            (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
        if (wanted != mode && ::chmod(path->c_str(), wanted) != 0) {
            SetLastErrorForPath(errno, *path);
            return FALSE;
        }
        return TRUE;
    });
}
