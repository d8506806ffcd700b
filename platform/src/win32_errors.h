// Win32 error codes this library reports beyond the ones win32.h names, and
// the translation of POSIX errno values into Win32 codes.
#pragma once

#include "win32.h"

namespace winplat {

inline constexpr DWORD kErrorTooManyOpenFiles = 4;
inline constexpr DWORD kErrorNotSameDevice = 17;
inline constexpr DWORD kErrorDiskFull = ERROR_DISK_FULL;
inline constexpr DWORD kErrorInvalidName = 123;
inline constexpr DWORD kErrorDirNotEmpty = 145;
inline constexpr DWORD kErrorBusy = 170;
inline constexpr DWORD kErrorFilenameExcedRange = 206;
inline constexpr DWORD kErrorFileTooLarge = 223;
inline constexpr DWORD kErrorIoDevice = 1117;
inline constexpr DWORD kErrorCantResolveFilename = 1921;

// The Win32 code for a POSIX errno value. ENOENT maps to ERROR_FILE_NOT_FOUND;
// callers that know a path refine it (see SetLastErrorForPath).
DWORD Win32ErrorFromErrno(int error);

}  // namespace winplat
