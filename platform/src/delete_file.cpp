// DeleteFileW as on Windows: folders and read-only files cannot be deleted,
// whoever the caller is; a file open without FILE_SHARE_DELETE cannot be
// deleted, and one open with it stays until its last handle closes
// (open_files.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "call_guard.h"
#include "file_faults.h"
#include "open_files.h"
#include "paths.h"
#include "win32_folder.h"

using namespace winplat;

namespace {

BOOL DeleteAt(const std::optional<std::string>& path) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        if (!path) {
            return FALSE;
        }
        if (const std::optional<DWORD> fault =
                CountFileCall(WINPLAT_FILE_DELETE, AbsolutePath(*path))) {
            SetLastError(*fault);
            return FALSE;
        }
        const std::string absolute = AbsolutePath(*path);
        OpenFilesLock openFiles;
        // lstat: deleting a link deletes the link, and the link's own mode decides.
        struct stat status {};
        if (::lstat(path->c_str(), &status) != 0) {
            SetLastErrorForPath(errno, *path);
            return FALSE;
        }
        if (S_ISDIR(status.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The delete opens the file first: its sharing is checked before its attributes.
        if (const DWORD refusal = openFiles.RefusalToDelete(status)) {
            SetLastError(refusal);
            return FALSE;
        }
        if (!S_ISLNK(status.st_mode) && IsReadOnly(status)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (openFiles.MarkDeletePendingIfOpen(status, absolute)) {
            return TRUE;
        }
        if (::unlink(path->c_str()) != 0) {
            SetLastErrorForPath(errno, *path);
            return FALSE;
        }
        return TRUE;
    });
}

}  // namespace

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    return DeleteAt(PosixPath(lpFileName));
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    return DeleteAt(PosixPath(lpFileName));
}
