// FlushFileBuffers: the file's data and size reach the disk (fsync), and a
// failure to get them there is reported.
#include <unistd.h>

#include <cerrno>

#include "call_guard.h"
#include "file_faults.h"
#include "file_object.h"
#include "win32_errors.h"

using namespace winplat;

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        const auto file = LookupHandleAs<FileObject>(hFile);
        if (!file) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // As on Windows, only a handle with write access may flush.
        if (!file->Writable()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (const std::optional<DWORD> fault = CountFileCall(WINPLAT_FILE_FLUSH, file->Path())) {
            SetLastError(*fault);
            return FALSE;
        }
        int result = 0;
        do {
            result = ::fsync(file->Descriptor());
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return FALSE;
        }
        return TRUE;
    });
}
