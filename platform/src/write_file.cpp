// WriteFile writes straight to the descriptor (no user-space buffer): the
// bytes are in the file when the call returns.
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "call_guard.h"
#include "event_object.h"
#include "file_object.h"
#include "overlapped_status.h"
#include "win32_errors.h"

using namespace winplat;

namespace {

// Writes everything, retrying short writes and interruptions. Returns the
// bytes written; `error` is set when the write stopped early.
DWORD WriteAll(int descriptor, const uint8_t* data, DWORD size, const off_t* offset, DWORD& error) {
    DWORD done = 0;
    error = ERROR_SUCCESS;
    while (done < size) {
        const ssize_t written = offset != nullptr
                                    ? ::pwrite(descriptor, data + done, size - done, *offset + done)
                                    : ::write(descriptor, data + done, size - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = Win32ErrorFromErrno(errno);
            break;
        }
        if (written == 0) {
            error = kErrorDiskFull;
            break;
        }
        done += static_cast<DWORD>(written);
    }
    return done;
}

}  // namespace

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        if (lpNumberOfBytesWritten != nullptr) {
            *lpNumberOfBytesWritten = 0;
        }
        const auto file = LookupHandleAs<FileObject>(hFile);
        if (!file) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!file->Writable()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }

        // With an OVERLAPPED the write goes to its offset and completes at once
        // (files here are never opened for asynchronous I/O).
        std::shared_ptr<EventObject> event;
        off_t offset = 0;
        if (lpOverlapped != nullptr) {
            const uint64_t position =
                (uint64_t{lpOverlapped->u.s.OffsetHigh} << 32) | lpOverlapped->u.s.Offset;
            if (position > static_cast<uint64_t>(INT64_MAX) - nNumberOfBytesToWrite) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            offset = static_cast<off_t>(position);
            if (lpOverlapped->hEvent != nullptr) {
                event = LookupHandleAs<EventObject>(EventHandleOf(*lpOverlapped));
                if (!event) {
                    SetLastError(ERROR_INVALID_HANDLE);
                    return FALSE;
                }
                event->Reset();
            }
        }

        DWORD error = ERROR_SUCCESS;
        const DWORD written =
            WriteAll(file->Descriptor(), static_cast<const uint8_t*>(lpBuffer),
                     nNumberOfBytesToWrite, lpOverlapped != nullptr ? &offset : nullptr, error);
        if (lpNumberOfBytesWritten != nullptr) {
            *lpNumberOfBytesWritten = written;
        }
        if (lpOverlapped != nullptr) {
            StoreOverlappedResult(*lpOverlapped, error, written);
            if (event) {
                event->Set();
            }
        }
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
        return TRUE;
    });
}
