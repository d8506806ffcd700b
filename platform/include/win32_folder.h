// The Win32 calls that list a folder and delete a file by its ANSI name, for
// code that looks after a folder of its own files. Kept apart from win32.h so
// that only their users see them. On Windows the system's own.
#pragma once

#include "win32.h"

#ifndef _WIN32

#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define ERROR_NO_MORE_FILES 18

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

#ifdef __cplusplus
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "Windows x64 layout");
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == 44, "Windows x64 layout");
#endif

// The entries of a folder whose names match the last part of `lpFileName`
// ('*' and '?', any case), "." and ".." included where they match; the
// first one, or INVALID_HANDLE_VALUE (ERROR_FILE_NOT_FOUND when none matches).
WINPLAT_API HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// The next one; FALSE with ERROR_NO_MORE_FILES after the last.
WINPLAT_API BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
WINPLAT_API BOOL WINAPI FindClose(HANDLE hFindFile);
// DeleteFileW's rules, for an ANSI name.
WINPLAT_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName);

#endif  // _WIN32
