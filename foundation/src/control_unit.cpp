/*
 * Takes a control-unit call from argument check to driver answer. CheckAndClearControlUnit has to
 * come first, because ForwardControlUnitRequest tests no pointer itself and returns busy without
 * writing any output.
 */
#include "foundation/control_unit.h"

#include <algorithm>

#include "foundation/driver_request.h"
#include "foundation/overlapped_state.h"

HRESULT CheckControlUnitPointers(PWINBIO_PIPELINE pipeline, const ControlUnitArgs& args) {
    // Sizes are not tested, so a non-null buffer of size 0 passes.
    if (pipeline == nullptr || args.send == nullptr || args.receive == nullptr ||
        args.receivedSize == nullptr || args.operationStatus == nullptr) {
        return E_POINTER;
    }
    return S_OK;
}

void ClearControlUnitOutputs(const ControlUnitArgs& args, bool clearReceiveByte) {
    *args.operationStatus = 0;
    if (clearReceiveByte && args.receiveSize >= 1) {
        args.receive[0] = 0;
    }
    *args.receivedSize = 0;
}

HRESULT CheckAndClearControlUnit(PWINBIO_PIPELINE pipeline, const ControlUnitArgs& args,
                                 bool clearReceiveByte) {
    const HRESULT hr = CheckControlUnitPointers(pipeline, args);
    if (SUCCEEDED(hr)) {
        ClearControlUnitOutputs(args, clearReceiveByte);
    }
    return hr;
}

// Clamps instead of truncating: a plain cast would turn 0x100000010 into 16, while this gives
// 0xFFFFFFFF.
DWORD DriverSize(SIZE_T size) {
    return static_cast<DWORD>(std::min<SIZE_T>(size, 0xFFFFFFFFu));
}

HRESULT ForwardControlUnitRequest(HANDLE sensor, OVERLAPPED& overlapped,
                                  const ControlUnitArgs& args, const char* function, int32_t line,
                                  const char* requestWord) {
    // A capture may still own the OVERLAPPED: re-preparing it would lose the
    // capture's pending mark while the driver still writes into its buffers.
    if (IsRequestOutstanding(overlapped)) {
        return WINBIO_E_DEVICE_BUSY;
    }
    // Drops the previous request's results but keeps the event handle for the new one.
    PrepareOverlapped(overlapped);
    if (IssueOverlappedWait(sensor, args.code, args.send, DriverSize(args.sendSize), args.receive,
                            DriverSize(args.receiveSize), args.receivedSize, &overlapped,
                            args.operationStatus)) {
        return S_OK;
    }
    // The mapping reads the thread's last error again, so no call that could change it may come
    // between the failed request and this line.
    return ReportDriverFailure(function, line, requestWord);
}
