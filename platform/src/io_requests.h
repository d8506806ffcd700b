// The registry of outstanding device requests.
//
// A request is outstanding from the moment DeviceIoControl registers it until
// the driver's completion has been fully delivered. The registry owns a
// reference to each outstanding request, DeviceIoControl another while it runs,
// and a canceller another while it calls the driver, so the request (and the
// WINPLAT_IO_REQUEST the driver holds) lives until all of them are done with it.
// Completion looks requests up by address and never dereferences a pointer the
// driver hands in unless it is registered.
#pragma once

#include <memory>
#include <thread>

#include "device_object.h"
#include "event_object.h"
#include "winplat_host.h"

namespace winplat {

struct IoRequest {
    WINPLAT_IO_REQUEST wire{};  // what the driver sees
    std::shared_ptr<DeviceObject> device;
    OVERLAPPED* overlapped = nullptr;
    std::shared_ptr<EventObject> event;

    std::thread::id dispatchThread;  // the thread inside Dispatch

    // Guarded by the registry lock.
    bool dispatched = false;       // Dispatch has returned
    bool completedAtOnce = false;  // completed inside Dispatch, on its own thread
    bool cancelRequested = false;  // Cancel was (or is to be) called
    bool completing = false;       // the driver's completion has been accepted
    bool completed = false;        // ... and delivered: the request is no longer outstanding
    DWORD error = ERROR_SUCCESS;
    DWORD bytes = 0;
};

enum class StartResult { Started, DeviceClosing, OverlappedInUse };

// Registers the request as outstanding on its device. An OVERLAPPED still in use
// by another outstanding request is refused: a contract check of this stand-in,
// not Windows behaviour (Windows starts the second request over the first one's
// status and event, and the two completions then overwrite each other), so a
// caller that reuses an OVERLAPPED in flight fails here instead of corrupting it; one whose request
// is just being completed is waited for.
StartResult StartRequest(const std::shared_ptr<IoRequest>& request);

// Records that Dispatch returned; calls the driver's Cancel if a cancel arrived
// while Dispatch was running (the driver could not have known the request yet).
void FinishDispatch(IoRequest& request);

// Blocks until the request is completed; returns its error and byte count.
void WaitForCompletion(IoRequest& request, DWORD& error, DWORD& bytes);

// True with error and bytes when the driver completed the request inside
// Dispatch, on the dispatching thread, without pending it. Such a result is
// handed back by DeviceIoControl itself; its OVERLAPPED and event were left alone.
bool TakeCompletionAtOnce(IoRequest& request, DWORD& error, DWORD& bytes);

// Writes the request's status and byte count into its OVERLAPPED and sets its
// event and the device's completion signal.
void DeliverToOverlapped(IoRequest& request);

// WinplatCompleteRequest.
BOOL CompleteRequest(WINPLAT_IO_REQUEST* wire, DWORD error, DWORD bytesReturned);

// Asks the driver to cancel every outstanding request on `device` (only the one
// of `overlapped` when given). Returns how many requests matched.
size_t CancelRequests(DeviceObject& device, const OVERLAPPED* overlapped);

// Marks the device closing (no new requests), cancels what is outstanding and
// waits until every request has completed.
void DrainDevice(DeviceObject& device);

}  // namespace winplat
