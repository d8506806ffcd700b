// A small driver of the tests' own behind a device HANDLE: it answers each
// control code as the test scripts it (bytes, Win32 error, byte count, now or
// later) and records every request. Codes nobody scripted fail with
// ERROR_INVALID_FUNCTION, as a driver that does not know the request.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "winplat_host.h"

namespace enginetest {

enum class Completion {
    Now,             // inside DeviceIoControl
    Later,           // from a driver thread, after DeviceIoControl has returned
    UntilCancelled,  // stays pending until CancelIoEx
};

struct DriverAnswer {
    DWORD error = ERROR_SUCCESS;
    std::vector<uint8_t> bytes;  // copied to the output, bounded by its size
    // Byte count reported; by default the number of bytes copied.
    int64_t bytesReturned = -1;
    Completion completion = Completion::Now;
};

struct RecordedRequest {
    DWORD code = 0;
    std::vector<uint8_t> input;
    DWORD outputSize = 0;
    bool overlapped = false;
};

class ScriptedDriver {
  public:
    ScriptedDriver();
    ~ScriptedDriver();
    ScriptedDriver(const ScriptedDriver&) = delete;
    ScriptedDriver& operator=(const ScriptedDriver&) = delete;

    HANDLE Handle() const { return m_handle; }

    // Every later request of `code` gets `answer`.
    void Answer(DWORD code, DriverAnswer answer);
    // The next request of `code` gets `answer` (before any Answer of that code).
    void AnswerOnce(DWORD code, DriverAnswer answer);
    // Shorthands: succeed with these bytes; fail with this Win32 error.
    void Succeed(DWORD code, std::vector<uint8_t> bytes = {});
    void Fail(DWORD code, DWORD error);
    void FailOnce(DWORD code, DWORD error);

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsOf(DWORD code) const;
    std::vector<DWORD> Codes() const;
    void ClearRequests();

    // Blocks until a request of `code` stays pending until cancelled.
    void WaitForPendingUntilCancelled();

  private:
    static void Dispatch(void* context, WINPLAT_IO_REQUEST* request);
    static void Cancel(void* context, WINPLAT_IO_REQUEST* request);
    void OnDispatch(WINPLAT_IO_REQUEST* request);
    void OnCancel(WINPLAT_IO_REQUEST* request);
    DriverAnswer NextAnswer(DWORD code);

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    mutable std::mutex m_mutex;
    std::condition_variable m_pendingChanged;
    std::map<DWORD, DriverAnswer> m_answers;
    std::map<DWORD, std::deque<DriverAnswer>> m_onceAnswers;
    std::vector<RecordedRequest> m_requests;
    std::vector<WINPLAT_IO_REQUEST*> m_pending;
    std::vector<std::thread> m_completers;
};

// Writes `answer` into the request's output and completes it.
void CompleteWith(WINPLAT_IO_REQUEST* request, const DriverAnswer& answer);

}  // namespace enginetest
