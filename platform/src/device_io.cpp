// DeviceIoControl and the driver-facing calls of winplat_host.h.
#include <memory>
#include <thread>

#include "call_guard.h"
#include "device_object.h"
#include "event_object.h"
#include "io_requests.h"
#include "overlapped_status.h"

using namespace winplat;

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL ReportCompletion(DWORD error, DWORD bytes, LPDWORD bytesReturned) {
    if (bytesReturned != nullptr) {
        *bytesReturned = bytes;
    }
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

// The I/O manager's rule for a request on an OVERLAPPED that the driver
// completed without pending it, by the severity of its status: a success or a
// warning (ERROR_MORE_DATA, ERROR_BUSY) is written into the OVERLAPPED, sets the
// event and gives its byte count; an error is only returned. The OVERLAPPED then
// keeps STATUS_PENDING, the event stays reset and the caller's count untouched,
// so a caller that waits on either after such a failure waits forever, as on Windows.
BOOL ReportCompletedAtOnce(IoRequest& request, DWORD error, DWORD bytes, LPDWORD bytesReturned) {
    if (IsNtError(NtStatusOfError(error))) {
        return Fail(error);
    }
    DeliverToOverlapped(request);
    if (bytesReturned != nullptr) {
        *bytesReturned = bytes;
    }
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

}  // namespace

HANDLE WinplatOpenDevice(const WINPLAT_DRIVER* driver) {
    return GuardedCall<HANDLE>(INVALID_HANDLE_VALUE, [&] {
        if (driver == nullptr || driver->Dispatch == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        return InsertHandle(std::make_shared<DeviceObject>(*driver));
    });
}

BOOL WinplatCompleteRequest(WINPLAT_IO_REQUEST* request, DWORD error, DWORD bytesReturned) {
    return GuardedCall<BOOL>(FALSE, [&] { return CompleteRequest(request, error, bytesReturned); });
}

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                            DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize,
                            LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        const auto device = LookupHandleAs<DeviceObject>(hDevice);
        if (!device) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        // A synchronous request must have somewhere to put its byte count.
        if ((lpInBuffer == nullptr && nInBufferSize != 0) ||
            (lpOutBuffer == nullptr && nOutBufferSize != 0) ||
            (lpOverlapped == nullptr && lpBytesReturned == nullptr)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }

        auto request = std::make_shared<IoRequest>();
        request->device = device;
        request->overlapped = lpOverlapped;
        if (lpOverlapped != nullptr && lpOverlapped->hEvent != nullptr) {
            request->event = LookupHandleAs<EventObject>(EventHandleOf(*lpOverlapped));
            if (!request->event) {
                return Fail(ERROR_INVALID_HANDLE);
            }
        }
        request->wire.Device = hDevice;
        request->wire.IoControlCode = dwIoControlCode;
        request->wire.InputBuffer = lpInBuffer;
        request->wire.InputBufferLength = nInBufferSize;
        request->wire.OutputBuffer = lpOutBuffer;
        request->wire.OutputBufferLength = nOutBufferSize;
        request->wire.Overlapped = lpOverlapped != nullptr ? TRUE : FALSE;
        request->wire.QueuesCompletionPacket =
            lpOverlapped != nullptr && !HasNoPacketBit(*lpOverlapped) ? TRUE : FALSE;

        switch (StartRequest(request)) {
            case StartResult::Started:
                break;
            case StartResult::DeviceClosing:
                return Fail(ERROR_INVALID_HANDLE);
            case StartResult::OverlappedInUse:  // a contract check; Windows has none
                return Fail(ERROR_INVALID_PARAMETER);
        }
        // Nothing can complete the request before the driver has seen it.
        if (lpOverlapped != nullptr) {
            if (request->event) {
                request->event->Reset();
            }
            device->CompletionSignal().Reset();
            StoreOverlappedPending(*lpOverlapped);
        } else if (lpBytesReturned != nullptr) {
            *lpBytesReturned = 0;
        }

        const WINPLAT_DRIVER& driver = device->Driver();
        request->dispatchThread = std::this_thread::get_id();
        driver.Dispatch(driver.Context, &request->wire);
        FinishDispatch(*request);

        DWORD error = ERROR_SUCCESS;
        DWORD bytes = 0;
        if (lpOverlapped == nullptr) {
            WaitForCompletion(*request, error, bytes);
            return ReportCompletion(error, bytes, lpBytesReturned);
        }
        if (TakeCompletionAtOnce(*request, error, bytes)) {
            return ReportCompletedAtOnce(*request, error, bytes, lpBytesReturned);
        }
        // Pended by the driver: the result arrives through the OVERLAPPED only,
        // even when the driver has already completed it on another thread.
        return Fail(ERROR_IO_PENDING);
    });
}
