// DeleteFileW as on Windows: folders and read-only files cannot be deleted,
// whoever the caller is.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "call_guard.h"
#include "file_faults.h"
#include "paths.h"

using namespace winplat;

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        const std::optional<std::string> path = PosixPath(lpFileName);
        if (!path) {
            return FALSE;
        }
        if (const std::optional<DWORD> fault =
                CountFileCall(WINPLAT_FILE_DELETE, AbsolutePath(*path))) {
            SetLastError(*fault);
            return FALSE;
        }
        // lstat: deleting a link deletes the link, and the link's own mode decides.
        struct stat status {};
        if (::lstat(path->c_str(), &status) != 0) {
            SetLastErrorForPath(errno, *path);
            return FALSE;
        }
        if (S_ISDIR(status.st_mode) || (!S_ISLNK(status.st_mode) && IsReadOnly(status))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (::unlink(path->c_str()) != 0) {
            SetLastErrorForPath(errno, *path);
            return FALSE;
        }
        return TRUE;
    });
}
