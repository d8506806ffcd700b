// MoveFileExW over rename(2). Without MOVEFILE_REPLACE_EXISTING an existing
// target is never replaced (atomically where the file system supports it); with
// it, a read-only target or a folder is refused as on Windows. The source is
// opened for delete, so its open handles must share delete, and an open target
// is never replaced (open_files.h).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "call_guard.h"
#include "file_faults.h"
#include "open_files.h"
#include "paths.h"

using namespace winplat;

namespace {

BOOL FailForPath(int error, const std::string& path) {
    SetLastErrorForPath(error, path);
    return FALSE;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to, int& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    error = errno;
    if (error != EINVAL && error != ENOSYS) {
        return false;
    }
    // The file system cannot refuse atomically: check, then rename.
    struct stat status {};
    if (::lstat(to.c_str(), &status) == 0) {
        error = EEXIST;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    error = errno;
    return false;
}

// Makes the rename durable: the folder that now names the file is flushed.
// Some file systems cannot flush a folder at all; the rename stands either way.
void SyncFolderOf(const std::string& path) {
    const int descriptor = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    while (::fsync(descriptor) != 0 && errno == EINTR) {
    }
    ::close(descriptor);
}

}  // namespace

BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        // A missing target (delete at reboot) has no meaning here.
        if (lpNewFileName == nullptr) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        const std::optional<std::string> from = PosixPath(lpExistingFileName);
        if (!from) {
            return FALSE;
        }
        const std::optional<std::string> to = PosixPath(lpNewFileName);
        if (!to) {
            return FALSE;
        }
        if (const std::optional<DWORD> fault =
                CountFileCall(WINPLAT_FILE_RENAME, AbsolutePath(*from), AbsolutePath(*to))) {
            return Fail(*fault);
        }
        {
            OpenFilesLock openFiles;
            struct stat source {};
            if (::lstat(from->c_str(), &source) != 0) {
                return FailForPath(errno, *from);
            }
            // As the source is opened for delete, its handles must share delete.
            if (const DWORD refusal = openFiles.RefusalToDelete(source)) {
                return Fail(refusal);
            }
            if (dwFlags & MOVEFILE_REPLACE_EXISTING) {
                struct stat target {};
                if (::lstat(to->c_str(), &target) == 0) {
                    if (S_ISDIR(target.st_mode) ||
                        (!S_ISLNK(target.st_mode) && IsReadOnly(target))) {
                        return Fail(ERROR_ACCESS_DENIED);
                    }
                    if (const DWORD refusal = openFiles.RefusalToReplace(target)) {
                        return Fail(refusal);
                    }
                }
                if (::rename(from->c_str(), to->c_str()) != 0) {
                    return FailForPath(errno, *to);
                }
            } else {
                int error = 0;
                if (!RenameWithoutReplacing(*from, *to, error)) {
                    return error == EEXIST ? Fail(ERROR_ALREADY_EXISTS) : FailForPath(error, *to);
                }
            }
        }

        // On Windows the rename with write-through is one step of the file
        // system, which has happened or not. Here the folder is flushed after
        // it: the rename has happened whatever the flush says, and is reported
        // as Windows reports it. A flush that failed may cost the rename at a
        // crash, which leaves the old file whole.
        if (dwFlags & MOVEFILE_WRITE_THROUGH) {
            SyncFolderOf(*to);
        }
        return TRUE;
    });
}
