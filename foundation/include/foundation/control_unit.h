// What the adapters' ControlUnit and ControlUnitPrivileged slots share: the
// pointer check, the outputs cleared before any other test, the 32-bit sizes
// the driver takes, and the forwarding of a privileged client's request.
#pragma once

#include <cstdint>

#include "wbf.h"

// The slot's arguments after the pipeline, as the service passed them.
struct ControlUnitArgs {
    ULONG code;
    PUCHAR send;
    SIZE_T sendSize;
    PUCHAR receive;
    SIZE_T receiveSize;
    PSIZE_T receivedSize;
    PULONG operationStatus;
};

// E_POINTER when the pipeline, a buffer, the received-size or the status
// pointer is null; S_OK otherwise.
HRESULT CheckControlUnitPointers(PWINBIO_PIPELINE pipeline, const ControlUnitArgs& args);

// Zeroes the received size and the operation status and, when asked, the first
// byte of the receive buffer (an empty buffer has none). Pointers checked first.
void ClearControlUnitOutputs(const ControlUnitArgs& args, bool clearReceiveByte);

// Both of the above, as every control-unit slot starts: the pointers checked,
// then the outputs cleared. E_POINTER leaves everything untouched.
HRESULT CheckAndClearControlUnit(PWINBIO_PIPELINE pipeline, const ControlUnitArgs& args,
                                 bool clearReceiveByte);

// The driver takes 32-bit sizes; a larger caller buffer is offered as 4 GiB - 1.
DWORD DriverSize(SIZE_T size);

// Sends the request with the caller's buffers and sizes on the adapter's
// `overlapped` and waits for it; OperationStatus gets the last error whatever
// the outcome. A failure is logged with `requestWord` under `function` and
// `line` and mapped. While another request is outstanding on `overlapped`,
// returns WINBIO_E_DEVICE_BUSY and sends nothing.
HRESULT ForwardControlUnitRequest(HANDLE sensor, OVERLAPPED& overlapped,
                                  const ControlUnitArgs& args, const char* function, int32_t line,
                                  const char* requestWord);
