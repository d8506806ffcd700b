// A driver behind a device handle that answers every request as a callback
// decides: any bytes, any byte count (more than the output buffer included),
// any error, at once or later. Nothing it does can hang its caller:
//  - a later answer to the capture request is held until the caller of the
//    slots completes it (CompleteHeld, as the wait for the capture does) or
//    the adapter cancels it;
//  - a later answer to any other request (the adapters wait for those inside
//    the slot) is completed by a thread of the driver's own right away.
// Answer bytes reach the output buffer at completion, never at dispatch.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "winplat_host.h"

struct DriverAnswer {
    DWORD error = ERROR_SUCCESS;
    std::vector<uint8_t> bytes;  // written from the start of the output, cut to its size
    bool reportWritten = true;   // the byte count is what was written...
    DWORD bytesReturned = 0;     // ...or else this, whatever the buffer's size
    bool later = false;
};

class AnsweringDriver {
  public:
    using Answerer = std::function<DriverAnswer(const WINPLAT_IO_REQUEST&)>;

    explicit AnsweringDriver(Answerer answerer);
    // Completes what is still held, then closes the handle.
    ~AnsweringDriver();
    AnsweringDriver(const AnsweringDriver&) = delete;
    AnsweringDriver& operator=(const AnsweringDriver&) = delete;

    HANDLE Handle() const { return m_handle; }
    // Completes every held capture with the answer decided at its dispatch.
    void CompleteHeld();

  private:
    struct Pending {
        WINPLAT_IO_REQUEST* request;
        DriverAnswer answer;
    };

    static void Dispatch(void* context, WINPLAT_IO_REQUEST* request);
    static void Cancel(void* context, WINPLAT_IO_REQUEST* request);
    static void Complete(WINPLAT_IO_REQUEST* request, const DriverAnswer& answer);
    void CompleteLater(Pending pending);
    void RunCompletions();

    Answerer m_answerer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pending> m_held;   // captures, until CompleteHeld or Cancel
    std::deque<Pending> m_queue;  // for the completion thread
    bool m_stopping = false;
    std::thread m_completer;  // started with the first later answer
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
