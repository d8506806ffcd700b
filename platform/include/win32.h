// The subset of the Win32 API that the adapters use.
//
// On Windows this header hands over to the real system headers. Elsewhere it
// declares our stand-in (libwinplat): the same names, signatures and Windows
// x64 type widths, with C linkage, so that adapter code builds unchanged on
// both.
#pragma once

#ifdef _WIN32
// std::min and std::max stay usable after <windows.h>.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>
#include <windows.h>
#include <shlobj.h>
// Not in every SDK's error list; the value is the system's.
#ifndef ERROR_DRIVER_PROCESS_TERMINATED
#define ERROR_DRIVER_PROCESS_TERMINATED 1291L
#endif
#else

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#ifdef __cplusplus
#define WINPLAT_EXTERN_C extern "C"
#else
#define WINPLAT_EXTERN_C
#endif
// Default visibility keeps these functions exported even when the library is built with hidden
// visibility, and C linkage gives both sides the same unmangled names.
#define WINPLAT_API WINPLAT_EXTERN_C __attribute__((visibility("default")))

#define WINAPI
#define APIENTRY
#define VOID void
#define CONST const

// Windows x64 widths: LONG/ULONG/DWORD are 32-bit, SIZE_T and pointers 64-bit.
typedef int32_t BOOL;
typedef uint8_t BOOLEAN;
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef char CHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
// Windows declares DWORD as unsigned long; here it is unsigned int, so printf formats such as %lu
// need a cast to match on both platforms.
typedef uint32_t DWORD;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONG_PTR;
typedef uint64_t ULONG_PTR;
typedef uint64_t DWORD_PTR;
typedef size_t SIZE_T;
typedef int32_t HRESULT;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef void* HWND;
typedef void* HMODULE;
typedef void* HINSTANCE;
// wchar_t keeps the compiler's own width, by default 4 bytes on Linux against 2 on Windows, so
// byte counts must come from sizeof(WCHAR), not a literal 2.
typedef wchar_t WCHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef BOOL* PBOOL;
typedef BOOLEAN* PBOOLEAN;
typedef UCHAR* PUCHAR;
typedef BYTE* PBYTE;
typedef USHORT* PUSHORT;
typedef ULONG* PULONG;
typedef LONG* PLONG;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef SIZE_T* PSIZE_T;
typedef ULONGLONG* PULONGLONG;

// Both views share the same 8 bytes, low half first as on a little-endian machine: HighPart 1 with
// LowPart 0 reads as QuadPart 4294967296. The halves are reached through u.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef struct _GUID {
    ULONG Data1;
    USHORT Data2;
    USHORT Data3;
    UCHAR Data4[8];
} GUID;

// The caller owns this block and must keep it, its event and the request's buffers alive until the
// request has completed, because the completion writes its result here.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        } s;
        PVOID Pointer;
    } u;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// The day of the week (0 is Sunday) sits between month and day, so a positional initializer must
// not skip it. Months count from 1.
typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// Left incomplete on purpose of use by pointer only: callers can pass a null pointer but cannot
// fill one in. CreateFileA and CreateFileW ignore the argument.
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define TRUE 1
#define FALSE 0
// Counts the terminating null, so a buffer of this size holds a path of at most 259 characters.
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
// The cast through LONG_PTR sign-extends -1 to all 64 bits. CreateFileA and CreateFileW report
// failure with this value and not with NULL, so a null check misses it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// Has every bit set, so compare with it before testing single attributes; otherwise a failed query
// looks like a read-only, hidden folder.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// HRESULTs.
#define S_OK ((HRESULT)0)
// A success code despite its name: SUCCEEDED(S_FALSE) is true, so code that needs S_OK must
// compare with it directly.
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_HANDLE ((HRESULT)0x80070006)
// Carries Win32 code 14, so it differs from HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), which
// gives 0x80070008. Test for both where either can arrive.
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Zero and values already negative as an HRESULT pass through unchanged; others keep their low 16
// bits and gain facility 7 and the failure bit. ERROR_ACCESS_DENIED (5) becomes 0x80070005, which
// is E_ACCESSDENIED. The argument is evaluated twice, so it must have no side effects.
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x)&0x0000FFFF) | (7 << 16) | 0x80000000)))

// Win32 error codes.
#define ERROR_SUCCESS 0
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_HANDLE_EOF 38
#define ERROR_NOT_SUPPORTED 50
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_BUSY 170
// Not always a failure: CreateFileA and CreateFileW also leave it as the last error when
// CREATE_ALWAYS or OPEN_ALWAYS opened an existing file, so check the handle first.
#define ERROR_ALREADY_EXISTS 183
#define ERROR_MORE_DATA 234
#define ERROR_OPERATION_ABORTED 995
#define ERROR_IO_INCOMPLETE 996
// Comes with a FALSE return but means the request was accepted and is still running; its
// OVERLAPPED and buffers remain in use.
#define ERROR_IO_PENDING 997
#define ERROR_IO_DEVICE 1117
#define ERROR_DEVICE_NOT_CONNECTED 1167
#define ERROR_NOT_FOUND 1168
#define ERROR_CANCELLED 1223
#define ERROR_DRIVER_PROCESS_TERMINATED 1291
#define ERROR_DEVICE_NOT_AVAILABLE 4319

// Memory.
#define HEAP_ZERO_MEMORY 0x00000008

// Waits.
#define WAIT_OBJECT_0 0x00000000
#define WAIT_TIMEOUT 0x00000102
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)

// Files.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000u
#define FILE_READ_DATA 0x00000001u
#define FILE_WRITE_DATA 0x00000002u
// Alone (without GENERIC_WRITE) every write of the handle goes to the file's end.
#define FILE_APPEND_DATA 0x00000004u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
// OpenFileHandle range-checks the disposition from CREATE_NEW to TRUNCATE_EXISTING, so these five
// values must stay contiguous.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
// Needs write access: CreateFileA and CreateFileW answer ERROR_INVALID_PARAMETER without it.
#define TRUNCATE_EXISTING 5
// CreateFileA and CreateFileW apply it only to a file they have just created, after opening it, so
// the creating handle can still write while later opens for writing are refused.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008
// These are alternatives, not bits: 0x30 denies reading only, although it equals 0x10 | 0x20.
// Compare for equality.
#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

// Shell folders.
#define CSIDL_COMMON_APPDATA 0x0023
#define SHGFP_TYPE_CURRENT 0

// DLL entry reasons.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Read it straight after the failing call, since later calls may overwrite it; even a successful
// CreateFileW sets it.
WINPLAT_API DWORD WINAPI GetLastError(void);
WINPLAT_API void WINAPI SetLastError(DWORD dwErrCode);

WINPLAT_API HANDLE WINAPI GetProcessHeap(void);
WINPLAT_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
WINPLAT_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);

WINPLAT_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                       BOOL bInitialState, LPCWSTR lpName);
WINPLAT_API BOOL WINAPI SetEvent(HANDLE hEvent);
WINPLAT_API BOOL WINAPI ResetEvent(HANDLE hEvent);
// Success is WAIT_OBJECT_0, which is zero, so the result must be compared with the WAIT_ values
// and not tested as a BOOL.
WINPLAT_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
WINPLAT_API BOOL WINAPI CloseHandle(HANDLE hObject);
// The handles open in this process: every event, file and device handle of the
// table. Only the pseudo handle of GetCurrentProcess is known.
WINPLAT_API HANDLE WINAPI GetCurrentProcess(void);
WINPLAT_API BOOL WINAPI GetProcessHandleCount(HANDLE hProcess, PDWORD pdwHandleCount);

// Without an OVERLAPPED, lpBytesReturned is required. The count is the driver's own and may exceed
// nOutBufferSize, so check it before using it to read the output buffer.
WINPLAT_API BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                                        DWORD nInBufferSize, LPVOID lpOutBuffer,
                                        DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                        LPOVERLAPPED lpOverlapped);
WINPLAT_API BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                            LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
// Only asks for cancellation: the request may still finish normally, so wait for its completion
// before releasing the OVERLAPPED or buffers. A null lpOverlapped covers every outstanding request
// on the handle.
WINPLAT_API BOOL WINAPI CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped);

WINPLAT_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                      LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                      DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                      HANDLE hTemplateFile);
WINPLAT_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                      LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                      DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                      HANDLE hTemplateFile);
// Synchronous files only: an OVERLAPPED is refused, and the count is required.
WINPLAT_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                 LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
WINPLAT_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                  LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
WINPLAT_API BOOL WINAPI FlushFileBuffers(HANDLE hFile);
WINPLAT_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
WINPLAT_API BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
// TRUE can mean that the file is only marked for deletion: while a handle opened with
// FILE_SHARE_DELETE remains, the name stays and new opens of it are refused.
WINPLAT_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
WINPLAT_API BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                    DWORD dwFlags);
// The C runtime's shared-mode wide fopen; the path is a Windows path.
WINPLAT_API FILE* _wfsopen(const wchar_t* filename, const wchar_t* mode, int shflag);

WINPLAT_API void WINAPI Sleep(DWORD dwMilliseconds);
WINPLAT_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
WINPLAT_API DWORD WINAPI GetCurrentProcessId(void);
WINPLAT_API DWORD WINAPI GetCurrentThreadId(void);

// Takes no buffer size, so pszPath must have room for MAX_PATH characters. Failure is in the
// returned HRESULT, to be tested with FAILED.
WINPLAT_API HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags,
                                            LPSTR pszPath);
// Null text is ignored. The sink is called under a lock, so a slow one holds up other threads that
// write debug output.
WINPLAT_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString);

#endif  // _WIN32
