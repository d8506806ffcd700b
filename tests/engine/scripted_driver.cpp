/*
 * Plays the driver end of a device handle. Tests script answers by control code; each dispatched
 * request is recorded, paired with an answer, and then completed at once, completed from a new
 * thread, or parked in m_pending until OnCancel ends it. One mutex guards the scripts, the record
 * and the parked requests, while immediate completion happens outside it.
 */
#include "scripted_driver.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace enginetest {

void CompleteWith(WINPLAT_IO_REQUEST* request, const DriverAnswer& answer) {
    const size_t copied = std::min<size_t>(answer.bytes.size(), request->OutputBufferLength);
    // An empty vector may give a null data(), which memcpy must not be handed even for zero bytes.
    if (copied > 0) {
        std::memcpy(request->OutputBuffer, answer.bytes.data(), copied);
    }
    // A scripted count is reported as it stands, even if it disagrees with the copy: 4 bytes with
    // bytesReturned 10 report 10.
    const DWORD count =
        answer.bytesReturned >= 0 ? static_cast<DWORD>(answer.bytesReturned) : copied;
    WinplatCompleteRequest(request, answer.error, count);
}

ScriptedDriver::ScriptedDriver() {
    WINPLAT_DRIVER driver = {};
    // The static callbacks get this pointer back as their context, so the object must stay at its
    // address while the handle is open.
    driver.Context = this;
    driver.Dispatch = &ScriptedDriver::Dispatch;
    driver.Cancel = &ScriptedDriver::Cancel;
    m_handle = WinplatOpenDevice(&driver);
    if (m_handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("WinplatOpenDevice failed");
    }
}

// Threads are joined before the handle closes, as they may still be completing requests, and
// destroying a joinable std::thread terminates the process.
ScriptedDriver::~ScriptedDriver() {
    for (std::thread& completer : m_completers) {
        completer.join();
    }
    CloseHandle(m_handle);
}

void ScriptedDriver::Answer(DWORD code, DriverAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[code] = std::move(answer);
}

void ScriptedDriver::AnswerOnce(DWORD code, DriverAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_onceAnswers[code].push_back(std::move(answer));
}

void ScriptedDriver::Succeed(DWORD code, std::vector<uint8_t> bytes) {
    DriverAnswer answer;
    answer.bytes = std::move(bytes);
    Answer(code, std::move(answer));
}

void ScriptedDriver::Fail(DWORD code, DWORD error) {
    DriverAnswer answer;
    answer.error = error;
    Answer(code, std::move(answer));
}

void ScriptedDriver::FailOnce(DWORD code, DWORD error) {
    DriverAnswer answer;
    answer.error = error;
    AnswerOnce(code, std::move(answer));
}

std::vector<RecordedRequest> ScriptedDriver::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> ScriptedDriver::RequestsOf(DWORD code) const {
    std::vector<RecordedRequest> matching;
    // Requests() locks and returns a copy, so the loop runs unlocked; holding m_mutex here as well
    // would deadlock, as it is not recursive.
    for (const RecordedRequest& request : Requests()) {
        if (request.code == code) {
            matching.push_back(request);
        }
    }
    return matching;
}

std::vector<DWORD> ScriptedDriver::Codes() const {
    std::vector<DWORD> codes;
    for (const RecordedRequest& request : Requests()) {
        codes.push_back(request.code);
    }
    return codes;
}

void ScriptedDriver::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void ScriptedDriver::WaitForPendingUntilCancelled() {
    std::unique_lock lock(m_mutex);
    m_pendingChanged.wait(lock, [this] { return !m_pending.empty(); });
}

// Expects m_mutex to be held. One-time answers are used up in the order they were queued; after
// that the standing answer repeats.
DriverAnswer ScriptedDriver::NextAnswer(DWORD code) {
    auto once = m_onceAnswers.find(code);
    if (once != m_onceAnswers.end() && !once->second.empty()) {
        DriverAnswer answer = std::move(once->second.front());
        once->second.pop_front();
        return answer;
    }
    auto standing = m_answers.find(code);
    if (standing != m_answers.end()) {
        return standing->second;
    }
    DriverAnswer unknown;
    unknown.error = ERROR_INVALID_FUNCTION;
    return unknown;
}

void ScriptedDriver::Dispatch(void* context, WINPLAT_IO_REQUEST* request) {
    static_cast<ScriptedDriver*>(context)->OnDispatch(request);
}

void ScriptedDriver::Cancel(void* context, WINPLAT_IO_REQUEST* request) {
    static_cast<ScriptedDriver*>(context)->OnCancel(request);
}

void ScriptedDriver::OnDispatch(WINPLAT_IO_REQUEST* request) {
    DriverAnswer answer;
    {
        std::lock_guard lock(m_mutex);
        RecordedRequest recorded;
        recorded.code = request->IoControlCode;
        const auto* input = static_cast<const uint8_t*>(request->InputBuffer);
        if (input != nullptr) {
            recorded.input.assign(input, input + request->InputBufferLength);
        }
        recorded.outputSize = request->OutputBufferLength;
        recorded.overlapped = request->Overlapped != FALSE;
        m_requests.push_back(std::move(recorded));
        answer = NextAnswer(request->IoControlCode);
        if (answer.completion == Completion::UntilCancelled) {
            m_pending.push_back(request);
            m_pendingChanged.notify_all();
            return;
        }
        if (answer.completion == Completion::Later) {
            // The answer is captured by value because the local one is gone once OnDispatch
            // returns.
            m_completers.emplace_back([request, answer] { CompleteWith(request, answer); });
            return;
        }
    }
    CompleteWith(request, answer);
}

void ScriptedDriver::OnCancel(WINPLAT_IO_REQUEST* request) {
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find(m_pending.begin(), m_pending.end(), request);
        // Only a parked request is completed here. One answered now or later is completed on that
        // path, and must not be completed twice.
        if (it == m_pending.end()) {
            return;
        }
        m_pending.erase(it);
    }
    WinplatCompleteRequest(request, ERROR_OPERATION_ABORTED, 0);
}

}  // namespace enginetest
