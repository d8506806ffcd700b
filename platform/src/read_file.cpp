// ReadFile on a synchronous file handle: reads until the count is met or the
// file ends; the end of the file is success with fewer (or no) bytes.
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "call_guard.h"
#include "file_faults.h"
#include "file_object.h"
#include "win32_errors.h"

using namespace winplat;

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        if (lpNumberOfBytesRead != nullptr) {
            *lpNumberOfBytesRead = 0;
        }
        const auto file = LookupHandleAs<FileObject>(hFile);
        if (!file) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        // Files here are never opened for asynchronous I/O, and a synchronous
        // read has nowhere else to report its count.
        if (lpOverlapped != nullptr || lpNumberOfBytesRead == nullptr ||
            (lpBuffer == nullptr && nNumberOfBytesToRead != 0)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (!file->Readable()) {
            return Fail(ERROR_ACCESS_DENIED);
        }
        if (const std::optional<DWORD> fault = CountFileCall(WINPLAT_FILE_READ, file->Path())) {
            return Fail(*fault);
        }
        auto* bytes = static_cast<uint8_t*>(lpBuffer);
        DWORD done = 0;
        while (done < nNumberOfBytesToRead) {
            const ssize_t got =
                ::read(file->Descriptor(), bytes + done, nNumberOfBytesToRead - done);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                *lpNumberOfBytesRead = done;
                return Fail(Win32ErrorFromErrno(errno));
            }
            if (got == 0) {
                break;  // end of file
            }
            done += static_cast<DWORD>(got);
        }
        *lpNumberOfBytesRead = done;
        return TRUE;
    });
}
