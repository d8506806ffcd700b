#include "scripted_driver.h"

#include <algorithm>
#include <cstring>

ScriptedDriver::ScriptedDriver() {
    WINPLAT_DRIVER driver{};
    // The callbacks are static and get the object back through this pointer, so the object must
    // stay at its address while the handle is open.
    driver.Context = this;
    driver.Dispatch = &ScriptedDriver::Dispatch;
    driver.Cancel = &ScriptedDriver::Cancel;
    m_handle = WinplatOpenDevice(&driver);
}

ScriptedDriver::~ScriptedDriver() {
    // Nothing may stay outstanding when the handle closes.
    while (CompleteHeld(DriverReply::Fail(ERROR_OPERATION_ABORTED))) {
    }
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
}

void ScriptedDriver::On(DWORD code, Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A later call for the same code replaces the earlier handler, which lets a test change an
    // answer between requests.
    m_handlers[code] = std::move(handler);
}

void ScriptedDriver::Answer(DWORD code, DriverReply reply) {
    On(code, [reply](const RecordedRequest&) { return reply; });
}

std::vector<RecordedRequest> ScriptedDriver::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> ScriptedDriver::Requests(DWORD code) const {
    std::vector<RecordedRequest> matching;
    // Works on the copy that Requests() makes under the lock. Taking the lock here as well would
    // deadlock, as std::mutex is not recursive.
    for (const RecordedRequest& request : Requests()) {
        if (request.code == code) {
            matching.push_back(request);
        }
    }
    return matching;
}

size_t ScriptedDriver::Count(DWORD code) const {
    return Requests(code).size();
}

size_t ScriptedDriver::HeldCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held.size();
}

bool ScriptedDriver::CompleteHeld(const DriverReply& reply) {
    WINPLAT_IO_REQUEST* request = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_held.empty()) {
            return false;
        }
        // Once removed under the lock, the request is out of reach for a Cancel running at the
        // same time.
        request = m_held.front();
        m_held.pop_front();
    }
    Complete(request, reply);
    return true;
}

void ScriptedDriver::Complete(WINPLAT_IO_REQUEST* request, const DriverReply& reply) {
    // A reply of 40 bytes for a 32-byte buffer is cut to 32, and 32 is also reported unless
    // bytesReturned is set. The output is copied even when the reply carries an error.
    const size_t copied = std::min<size_t>(reply.output.size(), request->OutputBufferLength);
    if (copied > 0) {
        std::memcpy(request->OutputBuffer, reply.output.data(), copied);
    }
    const DWORD returned = reply.bytesReturned.value_or(static_cast<DWORD>(copied));
    WinplatCompleteRequest(request, reply.error, returned);
}

void ScriptedDriver::Dispatch(void* context, WINPLAT_IO_REQUEST* request) {
    auto* self = static_cast<ScriptedDriver*>(context);
    RecordedRequest recorded;
    recorded.code = request->IoControlCode;
    const auto* input = static_cast<const uint8_t*>(request->InputBuffer);
    if (input != nullptr) {
        recorded.input.assign(input, input + request->InputBufferLength);
    }
    recorded.outputSize = request->OutputBufferLength;
    const auto* output = static_cast<const uint8_t*>(request->OutputBuffer);
    if (output != nullptr) {
        recorded.outputBefore.assign(output, output + request->OutputBufferLength);
    }
    recorded.overlapped = request->Overlapped != FALSE;
    recorded.queuesCompletionPacket = request->QueuesCompletionPacket != FALSE;

    Handler handler;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_requests.push_back(recorded);
        const auto found = self->m_handlers.find(recorded.code);
        if (found != self->m_handlers.end()) {
            handler = found->second;
        }
    }
    const DriverReply reply =
        handler ? handler(recorded) : DriverReply::Fail(ERROR_INVALID_FUNCTION);
    if (reply.hold && recorded.overlapped) {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_held.push_back(request);
        return;
    }
    Complete(request, reply);
}

void ScriptedDriver::Cancel(void* context, WINPLAT_IO_REQUEST* request) {
    auto* self = static_cast<ScriptedDriver*>(context);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        const auto found = std::find(self->m_held.begin(), self->m_held.end(), request);
        if (found == self->m_held.end()) {
            return;  // already completed
        }
        self->m_held.erase(found);
    }
    WinplatCompleteRequest(request, ERROR_OPERATION_ABORTED, 0);
}
