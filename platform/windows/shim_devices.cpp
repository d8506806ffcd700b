#include "shim_devices.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "import_table.h"
#include "ntstatus_map.h"
#include "ntstatus_of.h"

namespace winplat::shim {
namespace {

constexpr LONG kStatusPending = 0x103;

struct Device;

struct Request {
    WINPLAT_IO_REQUEST wire{};  // first member: the driver's pointer is the request's
    Device* device = nullptr;
    OVERLAPPED* overlapped = nullptr;
    HANDLE event = nullptr;    // the OVERLAPPED's event, its low bit cleared
    int references = 0;        // DeviceIoControl's, the registry's, a canceller's
    bool dispatching = true;   // the driver's Dispatch has not returned yet
    DWORD dispatchThread = 0;  // the thread inside Dispatch
    bool cancelRequested = false;
    bool completed = false;
    bool atOnce = false;  // completed inside Dispatch
    DWORD error = ERROR_SUCCESS;
    DWORD bytes = 0;
};

struct Device {
    WINPLAT_DRIVER driver{};
    HANDLE handle = nullptr;
    bool closing = false;
    std::vector<Request*> outstanding;
    size_t live = 0;  // requests not yet freed: DeviceIoControl may still use the device
};

SRWLOCK g_lock = SRWLOCK_INIT;
CONDITION_VARIABLE g_changed = CONDITION_VARIABLE_INIT;
std::map<HANDLE, Device*>* g_devices = nullptr;  // never destroyed: used until exit
std::set<Request*>* g_requests = nullptr;

class Lock {
  public:
    Lock() { AcquireSRWLockExclusive(&g_lock); }
    ~Lock() { ReleaseSRWLockExclusive(&g_lock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// The system's own functions, for handles that are no simulated device.
template <typename Fn>
Fn System(const char* name) {
    const Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
    if (fn == nullptr) {
        std::fprintf(stderr, "device shim: kernel32 has no %s\n", name);
        std::abort();
    }
    return fn;
}
const auto g_systemDeviceIoControl = System<decltype(&DeviceIoControl)>("DeviceIoControl");
const auto g_systemCancelIoEx = System<decltype(&CancelIoEx)>("CancelIoEx");
const auto g_systemCloseHandle = System<decltype(&CloseHandle)>("CloseHandle");

Device* FindDevice(HANDLE handle) {
    if (g_devices == nullptr) {
        return nullptr;
    }
    const auto found = g_devices->find(handle);
    return found == g_devices->end() ? nullptr : found->second;
}

void Release(Request* request) {
    if (--request->references == 0) {
        --request->device->live;
        delete request;
        WakeAllConditionVariable(&g_changed);
    }
}

void Forget(Request* request) {
    auto& list = request->device->outstanding;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == request) {
            list.erase(it);
            break;
        }
    }
    g_requests->erase(request);
}

// What the I/O manager writes when a request completes with success or a
// warning: the count, then the status, then the event and the device's state.
void WriteCompletion(const Request& request, LONG status) {
    if (request.overlapped != nullptr) {
        request.overlapped->InternalHigh = request.bytes;
        // The status, zero-extended as the 32-bit NTSTATUS of an IO_STATUS_BLOCK is.
        InterlockedExchange64(reinterpret_cast<volatile LONG64*>(&request.overlapped->Internal),
                              static_cast<LONG64>(static_cast<ULONG>(status)));
        if (request.event != nullptr) {
            SetEvent(request.event);
        }
    }
    SetEvent(request.device->handle);
}

// Asks the driver to cancel `requests`, which the caller holds references on.
void CallCancel(Device& device, const std::vector<Request*>& requests) {
    for (Request* request : requests) {
        if (device.driver.Cancel != nullptr) {
            device.driver.Cancel(device.driver.Context, &request->wire);
        }
        Lock lock;
        Release(request);
    }
}

// Marks every outstanding request of `device` (only that of `overlapped` when
// given) cancelled; returns how many matched and, in `toCall`, those the driver
// knows already (with a reference each).
size_t MarkCancelled(Device& device, const OVERLAPPED* overlapped, std::vector<Request*>* toCall) {
    size_t matched = 0;
    for (Request* request : device.outstanding) {
        if (overlapped != nullptr && request->overlapped != overlapped) {
            continue;
        }
        ++matched;
        if (request->cancelRequested) {
            continue;
        }
        request->cancelRequested = true;
        if (!request->dispatching) {
            ++request->references;
            toCall->push_back(request);
        }
    }
    return matched;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A status of severity 2 (ERROR_MORE_DATA, ERROR_BUSY): delivered as a success is.
bool IsWarning(DWORD error) {
    return IsNtWarning(NtStatusOfError(error));
}

bool IsDevice(HANDLE handle) {
    Lock lock;
    return FindDevice(handle) != nullptr;
}

// The program's own CloseHandle reaches the shim, so closing a simulated
// device's handle closes the device as the I/O manager would.
void RouteProgramCloseHandle() {
    static const bool routed = [] {
        const std::string refused =
            RedirectImports(GetModuleHandleW(nullptr),
                            {{"CloseHandle", reinterpret_cast<void*>(&CloseHandleShim), true}});
        if (!refused.empty()) {
            std::fprintf(stderr, "device shim: %s\n", refused.c_str());
            std::abort();
        }
        return true;
    }();
    (void)routed;
}

}  // namespace

BOOL WINAPI DeviceIoControlShim(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                DWORD outSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
    // A handle is a device from its open until its close, which the caller
    // does not race with its own requests.
    if (!IsDevice(handle)) {
        return g_systemDeviceIoControl(handle, code, in, inSize, out, outSize, bytesReturned,
                                       overlapped);
    }
    auto* request = new Request;
    Device* device = nullptr;
    {
        Lock lock;
        device = FindDevice(handle);
        if (device == nullptr || device->closing) {
            delete request;
            return Fail(ERROR_INVALID_HANDLE);
        }
        // A contract check, as in the Linux stand-in (Windows has none): an
        // OVERLAPPED still in flight is refused rather than overwritten.
        bool overlappedInUse = false;
        for (const Request* other : device->outstanding) {
            overlappedInUse =
                overlappedInUse || (overlapped != nullptr && other->overlapped == overlapped);
        }
        if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0) ||
            (overlapped == nullptr && bytesReturned == nullptr) || overlappedInUse) {
            delete request;
            return Fail(ERROR_INVALID_PARAMETER);
        }
        request->device = device;
        ++device->live;
        request->overlapped = overlapped;
        request->references = 2;
        request->wire.Device = handle;
        request->wire.IoControlCode = code;
        request->wire.InputBuffer = in;
        request->wire.InputBufferLength = inSize;
        request->wire.OutputBuffer = out;
        request->wire.OutputBufferLength = outSize;
        request->wire.Overlapped = overlapped != nullptr ? TRUE : FALSE;
        request->wire.QueuesCompletionPacket =
            overlapped != nullptr && (reinterpret_cast<ULONG_PTR>(overlapped->hEvent) & 1) == 0
                ? TRUE
                : FALSE;
        request->wire.PlatformReserved = request;
        request->dispatchThread = GetCurrentThreadId();
        device->outstanding.push_back(request);
        g_requests->insert(request);
        // Before the driver sees the request: the device and the event reset,
        // the status pending.
        ResetEvent(device->handle);
        if (overlapped != nullptr) {
            request->event = reinterpret_cast<HANDLE>(
                reinterpret_cast<ULONG_PTR>(overlapped->hEvent) & ~static_cast<ULONG_PTR>(1));
            if (request->event != nullptr) {
                ResetEvent(request->event);
            }
            overlapped->InternalHigh = 0;
            overlapped->Internal = kStatusPending;
        } else if (bytesReturned != nullptr) {
            // An OVERLAPPED caller's count is written only by a success or a warning.
            *bytesReturned = 0;
        }
    }

    device->driver.Dispatch(device->driver.Context, &request->wire);

    std::vector<Request*> cancel;
    {
        Lock lock;
        request->dispatching = false;
        if (request->cancelRequested && !request->completed) {
            ++request->references;
            cancel.push_back(request);
        }
    }
    CallCancel(*device, cancel);

    Lock lock;
    if (!request->atOnce && overlapped != nullptr) {
        Release(request);
        return Fail(ERROR_IO_PENDING);
    }
    while (!request->completed) {
        SleepConditionVariableSRW(&g_changed, &g_lock, INFINITE, 0);
    }
    const DWORD error = request->error;
    const DWORD bytes = request->bytes;
    const bool atOnce = request->atOnce;
    if (atOnce && (error == ERROR_SUCCESS || IsWarning(error))) {
        // Completed at once with success or a warning: written as any completion.
        WriteCompletion(*request, NtStatusOf(error));
    }
    Release(request);
    // A failure at once leaves the OVERLAPPED and its event as they were.
    if (error == ERROR_SUCCESS || IsWarning(error)) {
        if (bytesReturned != nullptr) {
            *bytesReturned = bytes;
        }
    }
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL WINAPI CancelIoExShim(HANDLE handle, LPOVERLAPPED overlapped) {
    if (!IsDevice(handle)) {
        return g_systemCancelIoEx(handle, overlapped);
    }
    std::vector<Request*> toCall;
    Device* device = nullptr;
    {
        Lock lock;
        device = FindDevice(handle);
        if (device == nullptr) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        if (MarkCancelled(*device, overlapped, &toCall) == 0) {
            return Fail(ERROR_NOT_FOUND);
        }
    }
    CallCancel(*device, toCall);
    return TRUE;
}

BOOL WINAPI CloseHandleShim(HANDLE handle) {
    std::vector<Request*> toCall;
    Device* device = nullptr;
    {
        Lock lock;
        device = FindDevice(handle);
        if (device != nullptr) {
            if (device->closing) {
                return Fail(ERROR_INVALID_HANDLE);
            }
            // As the last handle of a device closes: nothing new starts, what
            // is outstanding is cancelled and completes before the driver closes.
            device->closing = true;
            MarkCancelled(*device, nullptr, &toCall);
        }
    }
    if (device == nullptr) {
        return g_systemCloseHandle(handle);
    }
    CallCancel(*device, toCall);
    {
        Lock lock;
        while (device->live != 0) {
            SleepConditionVariableSRW(&g_changed, &g_lock, INFINITE, 0);
        }
        g_devices->erase(handle);
    }
    if (device->driver.Close != nullptr) {
        device->driver.Close(device->driver.Context);
    }
    delete device;
    return g_systemCloseHandle(handle);
}

}  // namespace winplat::shim

using namespace winplat::shim;

HANDLE WinplatOpenDevice(const WINPLAT_DRIVER* driver) {
    if (driver == nullptr || driver->Dispatch == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    RouteProgramCloseHandle();
    const HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (handle == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    auto* device = new Device;
    device->driver = *driver;
    device->handle = handle;
    Lock lock;
    if (g_devices == nullptr) {
        g_devices = new std::map<HANDLE, Device*>;
        g_requests = new std::set<Request*>;
    }
    (*g_devices)[handle] = device;
    return handle;
}

BOOL WinplatCompleteRequest(WINPLAT_IO_REQUEST* wire, DWORD error, DWORD bytesReturned) {
    Lock lock;
    // Looked up by address: a pointer that is no outstanding request is never read.
    auto* request = reinterpret_cast<Request*>(wire);
    if (g_requests == nullptr || g_requests->count(request) == 0 || request->completed) {
        return FALSE;
    }
    request->completed = true;
    request->error = error;
    request->bytes = bytesReturned;
    Forget(request);
    if (request->dispatching && GetCurrentThreadId() == request->dispatchThread) {
        // DeviceIoControl applies what the I/O manager does at once. A driver
        // that completes on another thread, even before its Dispatch returns,
        // has pended the request (it returned STATUS_PENDING on Windows).
        request->atOnce = true;
    } else {
        WriteCompletion(*request, NtStatusOf(error));
    }
    Release(request);
    WakeAllConditionVariable(&g_changed);
    return TRUE;
}

namespace {

WINPLAT_DEBUG_SINK g_debugSink = nullptr;
void* g_debugContext = nullptr;

// The adapters' debug text goes to the host's sink as well as to the system.
void WINAPI OutputDebugStringShim(LPCSTR text) {
    WINPLAT_DEBUG_SINK sink = nullptr;
    void* context = nullptr;
    {
        Lock lock;
        sink = g_debugSink;
        context = g_debugContext;
    }
    if (sink != nullptr && text != nullptr) {
        sink(context, text);
    }
    OutputDebugStringA(text);
}

}  // namespace

void WinplatSetDebugSink(WINPLAT_DEBUG_SINK sink, void* context) {
    Lock lock;
    g_debugSink = sink;
    g_debugContext = context;
}

BOOL WinplatRouteDriverCalls(HMODULE module, char* reason, size_t reasonSize) {
    const std::string refused = RedirectImports(
        module, {{"DeviceIoControl", reinterpret_cast<void*>(&DeviceIoControlShim), true},
                 {"CancelIoEx", reinterpret_cast<void*>(&CancelIoExShim), false},
                 {"OutputDebugStringA", reinterpret_cast<void*>(&OutputDebugStringShim), false}});
    if (refused.empty()) {
        return TRUE;
    }
    if (reason != nullptr && reasonSize > 0) {
        std::snprintf(reason, reasonSize, "%s", refused.c_str());
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
}
