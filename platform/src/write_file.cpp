// WriteFile writes straight to the descriptor (no user-space buffer): the
// bytes are in the file when the call returns. Short writes are retried; a disk
// or file-size limit that stops the write is ERROR_DISK_FULL, with the bytes
// written so far reported.
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "call_guard.h"
#include "event_object.h"
#include "file_faults.h"
#include "file_object.h"
#include "overlapped_status.h"
#include "win32_errors.h"

using namespace winplat;

namespace {

// The Win32 error of a write that stopped: a full disk and a file-size limit
// look the same to a Windows caller.
DWORD WriteErrorFromErrno(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT ? kErrorDiskFull
                                                                : Win32ErrorFromErrno(error);
}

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
            error = WriteErrorFromErrno(errno);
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

        // An injected full disk still writes half, as a disk that fills part way.
        const std::optional<DWORD> fault = CountFileCall(WINPLAT_FILE_WRITE, file->Path());
        if (fault && *fault != kErrorDiskFull) {
            SetLastError(*fault);
            return FALSE;
        }
        const DWORD toWrite = fault ? nNumberOfBytesToWrite / 2 : nNumberOfBytesToWrite;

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
        const DWORD written = WriteAll(file->Descriptor(), static_cast<const uint8_t*>(lpBuffer),
                                       toWrite, lpOverlapped != nullptr ? &offset : nullptr, error);
        if (fault && error == ERROR_SUCCESS) {
            error = *fault;
        }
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
