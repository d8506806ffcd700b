/*
 * Translates POSIX errno values to Win32 error codes through one stateless switch. Several errnos
 * share a code, so the result cannot be mapped back.
 */
#include <cerrno>

#include "win32_errors.h"

namespace winplat {

// Takes the value as an argument and never reads errno itself, so callers must capture errno
// before another call overwrites it.
DWORD Win32ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        // Opening a directory for writing gives EISDIR, which becomes access denied.
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOSPC:
        // An exhausted quota looks like a full disk to the caller.
        case EDQUOT:
            return kErrorDiskFull;
        case ENAMETOOLONG:
            return kErrorFilenameExcedRange;
        case EXDEV:
            return kErrorNotSameDevice;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyOpenFiles;
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EBUSY:
            return kErrorBusy;
        case ENOTEMPTY:
            return kErrorDirNotEmpty;
        case EFBIG:
            return kErrorFileTooLarge;
        case ELOOP:
            return kErrorCantResolveFilename;
        case EIO:
            return kErrorIoDevice;
        case ENOSYS:
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        // Unlisted values, such as EPIPE, become a general failure, so a nonzero errno never turns
        // into ERROR_SUCCESS.
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace winplat
