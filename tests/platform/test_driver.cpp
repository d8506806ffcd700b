/*
 * Connects a test to the platform's device interface through static callbacks whose context is the
 * TestDriver itself. A dispatched request first passes the hook, then is either completed on the
 * spot or queued, where the test takes it out and completes it or a cancel does. One mutex guards
 * the queue and the call counters, and a condition variable wakes tests waiting for requests. The
 * object has to outlive its open handle, which is why the destructor closes it.
 */
#include "test_driver.h"

#include <algorithm>
#include <cstring>

namespace winplat_test {

TestDriver::TestDriver(TestDriverOptions options) : m_options(options) {}

TestDriver::~TestDriver() {
    Close();
}

HANDLE TestDriver::Open() {
    WINPLAT_DRIVER binding{};
    binding.Context = this;
    binding.Dispatch = &DispatchThunk;
    // A null callback presents a driver that cannot cancel.
    binding.Cancel = m_options.cancellable ? &CancelThunk : nullptr;
    binding.Close = &CloseThunk;
    m_handle = WinplatOpenDevice(&binding);
    return m_handle;
}

// Calling it again is harmless: the handle is reset even if CloseHandle fails, so the destructor
// does not close it twice.
BOOL TestDriver::Close() {
    if (m_handle == INVALID_HANDLE_VALUE) {
        return TRUE;
    }
    const BOOL closed = CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    return closed;
}

// Install the hook before requests are sent, since DispatchThunk reads it without the mutex.
void TestDriver::OnDispatch(std::function<void(WINPLAT_IO_REQUEST*)> hook) {
    m_hook = std::move(hook);
}

WINPLAT_IO_REQUEST* TestDriver::TakePending() {
    std::unique_lock lock(m_mutex);
    // The predicate covers a request queued before the call as well as spurious wakeups; there is
    // no timeout.
    m_pendingAdded.wait(lock, [this] { return !m_pending.empty(); });
    WINPLAT_IO_REQUEST* request = m_pending.front();
    m_pending.pop_front();
    return request;
}

WINPLAT_IO_REQUEST* TestDriver::TryTakePending() {
    std::lock_guard lock(m_mutex);
    if (m_pending.empty()) {
        return nullptr;
    }
    WINPLAT_IO_REQUEST* request = m_pending.front();
    m_pending.pop_front();
    return request;
}

void TestDriver::WaitUntilPending(size_t count) {
    std::unique_lock lock(m_mutex);
    m_pendingAdded.wait(lock, [&] { return m_pending.size() >= count; });
}

size_t TestDriver::PendingCount() {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

BOOL TestDriver::Complete(WINPLAT_IO_REQUEST* request, DWORD error, DWORD bytes, uint8_t fill) {
    // With bytes 40 and a 32-byte output, 32 bytes are filled but 40 are reported. Filling comes
    // first, as completion ends the driver's turn with the buffer.
    const DWORD written = std::min(bytes, request->OutputBufferLength);
    if (written > 0) {
        std::memset(request->OutputBuffer, fill, written);
    }
    return WinplatCompleteRequest(request, error, bytes);
}

int TestDriver::CancelCalls() {
    std::lock_guard lock(m_mutex);
    return m_cancelCalls;
}

int TestDriver::CloseCalls() {
    std::lock_guard lock(m_mutex);
    return m_closeCalls;
}

void TestDriver::DispatchThunk(void* context, WINPLAT_IO_REQUEST* request) {
    auto* self = static_cast<TestDriver*>(context);
    if (self->m_hook) {
        self->m_hook(request);
    }
    if (!self->m_options.pend) {
        Complete(request, self->m_options.error, self->m_options.bytes, self->m_options.fill);
        return;
    }
    {
        std::lock_guard lock(self->m_mutex);
        self->m_pending.push_back(request);
    }
    // Waiters may want different counts, so all are woken to test their own condition.
    self->m_pendingAdded.notify_all();
}

void TestDriver::CancelThunk(void* context, WINPLAT_IO_REQUEST* request) {
    auto* self = static_cast<TestDriver*>(context);
    bool wasPending = false;
    {
        std::lock_guard lock(self->m_mutex);
        ++self->m_cancelCalls;
        // Removing the request under the lock settles the race with TakePending: whoever takes it
        // out completes it, so it is completed once.
        const auto found = std::find(self->m_pending.begin(), self->m_pending.end(), request);
        if (found != self->m_pending.end()) {
            self->m_pending.erase(found);
            wasPending = true;
        }
    }
    // A request the test already took is the test's to complete.
    if (wasPending) {
        WinplatCompleteRequest(request, ERROR_OPERATION_ABORTED, 0);
    }
}

void TestDriver::CloseThunk(void* context) {
    auto* self = static_cast<TestDriver*>(context);
    std::lock_guard lock(self->m_mutex);
    ++self->m_closeCalls;
}

}  // namespace winplat_test
