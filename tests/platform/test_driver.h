// A driver for the platform tests. It either answers a request inside Dispatch
// (filling the output and completing with the configured error and byte count)
// or keeps it pending until the test completes it. Its Cancel completes a
// pending request with ERROR_OPERATION_ABORTED, as a real driver would.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "winplat_host.h"

namespace winplat_test {

struct TestDriverOptions {
    bool pend = false;        // keep requests pending instead of answering at once
    bool cancellable = true;  // register a Cancel callback
    DWORD error = ERROR_SUCCESS;
    DWORD bytes = 0;      // byte count reported (may exceed the output size)
    uint8_t fill = 0xA5;  // written into the output, up to its size
};

class TestDriver {
  public:
    explicit TestDriver(TestDriverOptions options = {});
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    HANDLE Open();
    HANDLE Handle() const { return m_handle; }
    // Closes the handle now (the destructor closes it otherwise).
    BOOL Close();

    // Runs inside Dispatch before the request is answered or queued.
    void OnDispatch(std::function<void(WINPLAT_IO_REQUEST*)> hook);

    // Blocks until a request is pending and takes it out of the queue.
    WINPLAT_IO_REQUEST* TakePending();
    // Takes the oldest pending request, or null when none is pending.
    WINPLAT_IO_REQUEST* TryTakePending();
    // Blocks until at least `count` requests are pending (leaving them queued).
    void WaitUntilPending(size_t count);
    size_t PendingCount();
    // Fills min(bytes, output size) of the output and completes the request.
    static BOOL Complete(WINPLAT_IO_REQUEST* request, DWORD error, DWORD bytes,
                         uint8_t fill = 0xA5);

    int CancelCalls();
    int CloseCalls();

  private:
    static void DispatchThunk(void* context, WINPLAT_IO_REQUEST* request);
    static void CancelThunk(void* context, WINPLAT_IO_REQUEST* request);
    static void CloseThunk(void* context);

    TestDriverOptions m_options;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::function<void(WINPLAT_IO_REQUEST*)> m_hook;
    std::mutex m_mutex;
    std::condition_variable m_pendingAdded;
    std::deque<WINPLAT_IO_REQUEST*> m_pending;
    int m_cancelCalls = 0;
    int m_closeCalls = 0;
};

}  // namespace winplat_test
