#include "foundation/driver_request.h"

#include "foundation/log.h"
#include "foundation/overlapped_state.h"
#include "foundation/request_wait.h"
#include "wbf.h"

namespace {

// A count the driver reports is never taken past the buffer it was given.
DWORD BoundedCount(DWORD count, DWORD bufferSize) {
    return count < bufferSize ? count : bufferSize;
}

}  // namespace

bool IssueSync(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output,
               DWORD outputSize, DWORD* bytesReturned, DWORD minimumAnswer) {
    if (bytesReturned != nullptr) {
        *bytesReturned = 0;
    }
    // The handle is opened for overlapped I/O: a request without an OVERLAPPED
    // would wait on the file object, which any other completion also signals.
    // So each request gets an OVERLAPPED and event of its own and is waited for.
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // maps to a device failure
        return false;
    }
    // The OVERLAPPED lives on this stack frame: no completion packet may point at it.
    OVERLAPPED overlapped{};
    overlapped.hEvent = WithoutCompletionPacket(event);
    // A short answer is mapped with the last error: it must be this request's,
    // not one an earlier call left behind (995 after a cancelled capture).
    SetLastError(ERROR_SUCCESS);
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(device, code, const_cast<void*>(input), inputSize, output, outputSize,
                              &returned, &overlapped);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
        SetLastError(ERROR_SUCCESS);
        ok = WaitForRequest(device, overlapped, &returned);
    }
    const DWORD lastError = GetLastError();
    CloseHandle(event);
    SetLastError(lastError);
    if (!ok) {
        return false;
    }
    returned = BoundedCount(returned, outputSize);
    if (bytesReturned != nullptr) {
        *bytesReturned = returned;
    }
    // A short answer counts as a failure, with the last error cleared above.
    return returned >= minimumAnswer;
}

bool IssueOverlappedPending(HANDLE device, DWORD code, const void* input, DWORD inputSize,
                            void* output, DWORD outputSize, OVERLAPPED* overlapped) {
    if (DeviceIoControl(device, code, const_cast<void*>(input), inputSize, output, outputSize,
                        nullptr, overlapped)) {
        return true;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        return true;
    }
    ForgetUnpendedRequest(*overlapped);
    return false;
}

bool IssueOverlappedWait(HANDLE device, DWORD code, const void* input, DWORD inputSize,
                         void* output, DWORD outputSize, SIZE_T* receivedSize,
                         OVERLAPPED* overlapped, ULONG* operationStatus) {
    // The byte count goes to the low 32 bits of the caller's size variable.
    DWORD received = static_cast<DWORD>(*receivedSize);
    // Waited for here, so no completion packet: the service would take it for
    // one of its own requests. The event goes back unmarked for the capture.
    const HANDLE event = overlapped->hEvent;
    overlapped->hEvent = WithoutCompletionPacket(event);
    // The caller reports the last error after the request: one that succeeds at
    // once must not show an error some earlier call left behind.
    SetLastError(ERROR_SUCCESS);
    BOOL ok = DeviceIoControl(device, code, const_cast<void*>(input), inputSize, output, outputSize,
                              &received, overlapped);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
        SetLastError(ERROR_SUCCESS);
        ok = WaitForRequest(device, *overlapped, &received);
    } else if (!ok) {
        ForgetUnpendedRequest(*overlapped);
    }
    const DWORD lastError = GetLastError();
    overlapped->hEvent = event;
    received = BoundedCount(received, outputSize);
    *receivedSize = (*receivedSize & ~static_cast<SIZE_T>(0xFFFFFFFFu)) | received;
    *operationStatus = lastError;
    return ok != FALSE;
}

HRESULT MapDriverFailure(DWORD lastError) {
    switch (lastError) {
        case ERROR_OPERATION_ABORTED:
        case ERROR_CANCELLED:
        case ERROR_DRIVER_PROCESS_TERMINATED:
            return WINBIO_E_CANCELED;
        default:
            return WINBIO_E_DEVICE_FAILURE;
    }
}

HRESULT MapCaptureFailure(DWORD lastError) {
    if (lastError == ERROR_DEVICE_NOT_AVAILABLE) {
        return HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_AVAILABLE);
    }
    return MapDriverFailure(lastError);
}

HRESULT MapCancelFailure(DWORD lastError) {
    if (lastError == ERROR_NOT_FOUND) {
        return S_OK;
    }
    return MapDriverFailure(lastError);
}

HRESULT ReportDriverFailure(const char* function, int32_t line, const char* requestWord) {
    const DWORD lastError = GetLastError();
    CMsg::GetInstance()->Log(LOG_LEVEL_ERROR, function, line, "%s IoControl fail. LastErr:%d",
                             requestWord, static_cast<int>(lastError));
    // Writing the log must not change what the caller reports.
    SetLastError(lastError);
    return MapDriverFailure(lastError);
}
