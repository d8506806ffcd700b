#include "io_requests.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "overlapped_status.h"

namespace winplat {
namespace {

struct Registry {
    std::mutex mutex;
    // Notified after every completion: sync callers, OVERLAPPED waiters and
    // closing devices all wait on it with their own condition.
    std::condition_variable completion;
    std::unordered_map<const WINPLAT_IO_REQUEST*, std::shared_ptr<IoRequest>> outstanding;
};

// Never destroyed: a driver thread may complete a request while the process exits.
Registry& TheRegistry() {
    static Registry& registry = *new Registry;
    return registry;
}

const IoRequest* FindByOverlapped(const Registry& registry, const OVERLAPPED* overlapped) {
    for (const auto& entry : registry.outstanding) {
        if (entry.second->overlapped == overlapped) {
            return entry.second.get();
        }
    }
    return nullptr;
}

}  // namespace

void DeliverToOverlapped(IoRequest& request) {
    if (request.overlapped != nullptr) {
        StoreOverlappedResult(*request.overlapped, request.error, request.bytes);
    }
    if (request.event) {
        request.event->Set();
    }
    request.device->CompletionSignal().Set();
}

namespace {

// Called without the registry lock: the driver may complete the request at once.
void CallDriverCancel(IoRequest& request) {
    const WINPLAT_DRIVER& driver = request.device->Driver();
    if (driver.Cancel != nullptr) {
        driver.Cancel(driver.Context, &request.wire);
    }
}

}  // namespace

StartResult StartRequest(const std::shared_ptr<IoRequest>& request) {
    Registry& registry = TheRegistry();
    std::unique_lock lock(registry.mutex);
    if (request->overlapped != nullptr) {
        // The caller may reuse its OVERLAPPED as soon as it reads the status,
        // which happens a moment before the completion is fully delivered.
        while (const IoRequest* other = FindByOverlapped(registry, request->overlapped)) {
            if (!other->completing) {
                return StartResult::OverlappedInUse;
            }
            registry.completion.wait(lock);
        }
    }
    if (request->device->closing) {
        return StartResult::DeviceClosing;
    }
    registry.outstanding.emplace(&request->wire, request);
    ++request->device->outstanding;
    return StartResult::Started;
}

void FinishDispatch(IoRequest& request) {
    bool cancelNow = false;
    {
        std::lock_guard lock(TheRegistry().mutex);
        request.dispatched = true;
        cancelNow = request.cancelRequested && !request.completing;
    }
    if (cancelNow) {
        CallDriverCancel(request);
    }
}

void WaitForCompletion(IoRequest& request, DWORD& error, DWORD& bytes) {
    Registry& registry = TheRegistry();
    std::unique_lock lock(registry.mutex);
    registry.completion.wait(lock, [&] { return request.completed; });
    error = request.error;
    bytes = request.bytes;
}

bool TakeCompletionAtOnce(IoRequest& request, DWORD& error, DWORD& bytes) {
    std::lock_guard lock(TheRegistry().mutex);
    if (!request.completedAtOnce) {
        return false;
    }
    error = request.error;
    bytes = request.bytes;
    return true;
}

BOOL CompleteRequest(WINPLAT_IO_REQUEST* wire, DWORD error, DWORD bytesReturned) {
    Registry& registry = TheRegistry();
    std::shared_ptr<IoRequest> request;
    {
        std::lock_guard lock(registry.mutex);
        const auto found = registry.outstanding.find(wire);
        if (found == registry.outstanding.end() || found->second->completing) {
            SetLastError(ERROR_NOT_FOUND);
            return FALSE;
        }
        request = found->second;
        request->completing = true;
        // Completed within Dispatch on the dispatching thread: the driver never
        // pended it. Any other completion comes after the driver pended it.
        request->completedAtOnce =
            !request->dispatched && request->dispatchThread == std::this_thread::get_id();
        request->error = error;
        // Passed through as the driver reports it, as Windows does: a caller that
        // trusts the count beyond its own buffer is at fault, and tests show it.
        request->bytes = bytesReturned;
    }
    // Outside the lock: the event's waiters may call straight back into us. The
    // request is still outstanding, so its OVERLAPPED cannot have been reused.
    // A request completed at once is answered by DeviceIoControl itself.
    if (!request->completedAtOnce) {
        DeliverToOverlapped(*request);
    }
    {
        std::lock_guard lock(registry.mutex);
        request->completed = true;
        registry.outstanding.erase(&request->wire);
        --request->device->outstanding;
    }
    registry.completion.notify_all();
    return TRUE;
}

size_t CancelRequests(DeviceObject& device, const OVERLAPPED* overlapped) {
    Registry& registry = TheRegistry();
    std::vector<std::shared_ptr<IoRequest>> toCancel;
    size_t matched = 0;
    {
        std::lock_guard lock(registry.mutex);
        toCancel.reserve(registry.outstanding.size());
        for (const auto& entry : registry.outstanding) {
            IoRequest& request = *entry.second;
            if (request.device.get() != &device || request.completing ||
                (overlapped != nullptr && request.overlapped != overlapped)) {
                continue;
            }
            ++matched;
            if (request.cancelRequested) {
                continue;  // the driver has already been asked once
            }
            request.cancelRequested = true;
            // A request still inside Dispatch is cancelled when Dispatch returns.
            if (request.dispatched) {
                toCancel.push_back(entry.second);
            }
        }
    }
    for (const auto& request : toCancel) {
        CallDriverCancel(*request);
    }
    return matched;
}

void DrainDevice(DeviceObject& device) {
    Registry& registry = TheRegistry();
    {
        std::lock_guard lock(registry.mutex);
        device.closing = true;
    }
    CancelRequests(device, nullptr);
    std::unique_lock lock(registry.mutex);
    registry.completion.wait(lock, [&] { return device.outstanding == 0; });
}

}  // namespace winplat
