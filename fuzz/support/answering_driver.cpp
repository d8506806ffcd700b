/*
 * Completes device requests with the answers a callback chooses. Dispatch completes a request at
 * once, parks an overlapped capture in m_held, or passes it to m_queue for the completion thread.
 * One mutex guards both lists and the stop flag. Whoever removes an entry under that lock
 * completes it, so CompleteHeld, the thread and Cancel never finish the same request twice.
 */
#include "answering_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/ioctl_codes.h"

AnsweringDriver::AnsweringDriver(Answerer answerer) : m_answerer(std::move(answerer)) {
    WINPLAT_DRIVER driver{};
    driver.Context = this;
    driver.Dispatch = &AnsweringDriver::Dispatch;
    driver.Cancel = &AnsweringDriver::Cancel;
    m_handle = WinplatOpenDevice(&driver);
}

AnsweringDriver::~AnsweringDriver() {
    CompleteHeld();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so the thread cannot miss it between testing its condition and going
        // to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_completer.joinable()) {
        m_completer.join();
    }
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
}

void AnsweringDriver::CompleteHeld() {
    std::deque<Pending> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping the list out lets the requests be completed without holding m_mutex, which a
        // nested Dispatch or Cancel might need.
        held.swap(m_held);
    }
    for (const Pending& pending : held) {
        Complete(pending.request, pending.answer);
    }
}

void AnsweringDriver::Complete(WINPLAT_IO_REQUEST* request, const DriverAnswer& answer) {
    // Ten answer bytes for a 4-byte buffer are cut to 4, and 4 is the count unless the answer
    // brings its own, which is passed on uncut.
    const size_t written = std::min<size_t>(answer.bytes.size(), request->OutputBufferLength);
    if (written > 0 && request->OutputBuffer != nullptr) {
        std::memcpy(request->OutputBuffer, answer.bytes.data(), written);
    }
    const DWORD count = answer.reportWritten ? static_cast<DWORD>(written) : answer.bytesReturned;
    WinplatCompleteRequest(request, answer.error, count);
}

namespace {

// QOR_FUZZ_TRACE=1 prints each request and its answer: what a finding did.
void Trace(const WINPLAT_IO_REQUEST& request, const DriverAnswer& answer) {
    // The environment is read once; any value turns tracing on, even 0.
    static const bool tracing = std::getenv("QOR_FUZZ_TRACE") != nullptr;
    if (tracing) {
        const char* name = IoctlName(request.IoControlCode);
        std::fprintf(stderr, "request %s (%#x) out %u: error %u, %zu bytes, count %u%s\n",
                     name != nullptr ? name : "?", static_cast<unsigned>(request.IoControlCode),
                     static_cast<unsigned>(request.OutputBufferLength),
                     static_cast<unsigned>(answer.error), answer.bytes.size(),
                     static_cast<unsigned>(answer.reportWritten ? answer.bytes.size()
                                                                : answer.bytesReturned),
                     answer.later ? ", later" : "");
    }
}

}  // namespace

void AnsweringDriver::Dispatch(void* context, WINPLAT_IO_REQUEST* request) {
    auto* self = static_cast<AnsweringDriver*>(context);
    DriverAnswer answer = self->m_answerer(*request);
    Trace(*request, answer);
    if (!answer.later) {
        // No driver completes a request with "pending" inside its dispatch: the
        // system would take that for a request still running and nothing would
        // ever signal it. A driver that cannot serve the request fails it.
        if (answer.error == ERROR_IO_PENDING) {
            answer.error = ERROR_GEN_FAILURE;
        }
        Complete(request, answer);
        return;
    }
    // Only an overlapped capture may be held: a caller without OVERLAPPED waits inside the call
    // and could never get to CompleteHeld.
    if (request->IoControlCode == IOCTL_BIOMETRIC_CAPTURE_DATA && request->Overlapped) {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_held.push_back({request, std::move(answer)});
        return;
    }
    self->CompleteLater({request, std::move(answer)});
}

void AnsweringDriver::CompleteLater(Pending pending) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(pending));
        // Checked under the lock, so two requests cannot both start the thread.
        if (!m_completer.joinable()) {
            m_completer = std::thread([this] { RunCompletions(); });
        }
    }
    m_wake.notify_one();
}

void AnsweringDriver::RunCompletions() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // The wait ends with an empty queue only when stopping, so queued answers are still
        // completed before the thread exits and the destructor's join returns.
        if (m_queue.empty()) {
            return;  // stopping with nothing left
        }
        Pending pending = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        Complete(pending.request, pending.answer);
        lock.lock();
    }
}

void AnsweringDriver::Cancel(void* context, WINPLAT_IO_REQUEST* request) {
    auto* self = static_cast<AnsweringDriver*>(context);
    // The request may be in either list. If it is in neither, its completion has already been
    // taken up elsewhere and there is nothing left to cancel.
    for (std::deque<Pending>* list : {&self->m_held, &self->m_queue}) {
        std::unique_lock<std::mutex> lock(self->m_mutex);
        const auto found = std::find_if(list->begin(), list->end(), [request](const Pending& p) {
            return p.request == request;
        });
        if (found != list->end()) {
            list->erase(found);
            lock.unlock();
            WinplatCompleteRequest(request, ERROR_OPERATION_ABORTED, 0);
            return;
        }
    }
}
