#include "sim_device.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "foundation/ioctl_codes.h"
#include "request_contract.h"

namespace qorsim::detail {

// The chip is built from the member and not from the parameter, which has been moved from by then.
// This needs m_config to be declared before m_chip.
SimDevice::SimDevice(SimConfig config) : m_config(std::move(config)), m_chip(m_config) {}

SimDevice::SimDevice(SimConfig config, std::vector<TemplateSlot> slots, SlotStore store)
    : m_config(std::move(config)), m_chip(m_config, std::move(slots), std::move(store)) {}

SimDevice::~SimDevice() {
    Shutdown();
}

void SimDevice::Start() {
    // Kept out of the constructor so that the thread meets a fully built object. It captures a
    // plain this, so the thread itself does not keep the device alive.
    m_worker = std::thread([this] { WorkerLoop(); });
}

HANDLE SimDevice::Open() {
    // Each handle keeps the device alive until it is closed.
    auto binding = std::make_unique<std::shared_ptr<SimDevice>>(shared_from_this());
    WINPLAT_DRIVER driver{};
    driver.Context = binding.get();
    driver.Dispatch = &SimDevice::OnDispatch;
    driver.Cancel = &SimDevice::OnCancel;
    driver.Close = &SimDevice::OnClose;
    HANDLE handle = WinplatOpenDevice(&driver);
    // Once the open succeeds, the handle's context owns the binding and OnClose deletes it. If the
    // open fails, the unique_ptr still frees it.
    if (handle != INVALID_HANDLE_VALUE) {
        binding.release();
    }
    return handle;
}

void SimDevice::OnDispatch(void* context, WINPLAT_IO_REQUEST* request) {
    (*static_cast<std::shared_ptr<SimDevice>*>(context))->Dispatch(request);
}

void SimDevice::OnCancel(void* context, WINPLAT_IO_REQUEST* request) {
    (*static_cast<std::shared_ptr<SimDevice>*>(context))->Cancel(request);
}

void SimDevice::OnClose(void* context) {
    // This may drop the last reference to the device and so run its destructor; nothing may use
    // the device after it.
    delete static_cast<std::shared_ptr<SimDevice>*>(context);
}

void SimDevice::Dispatch(WINPLAT_IO_REQUEST* request) {
    std::optional<Completion> now;
    try {
        // Take holds the lock only until it returns, so the completion below runs without it. An
        // empty result means the request is queued: another thread may already have completed it,
        // so it must not be touched here.
        now = Take(request);
    } catch (...) {
        // Nothing may escape into the platform; a chip fault is a device failure.
        now = Completion{request, ERROR_GEN_FAILURE, 0, {}};
    }
    if (now) {
        Deliver(*now);
    }
}

DWORD SimDevice::Refusal(const WINPLAT_IO_REQUEST& request) const {
    // Asked before the shape check, so a code that is switched off gets ERROR_INVALID_FUNCTION
    // even if its sizes are wrong too.
    if (!IsKnownCode(request.IoControlCode) ||
        IsUnsupported(request.IoControlCode, request, m_config)) {
        return ERROR_INVALID_FUNCTION;
    }
    if (const DWORD error = CheckRequestShape(request, m_config)) {
        return error;
    }
    if (request.IoControlCode == IOCTL_BIOMETRIC_CAPTURE_DATA) {
        WINBIO_CAPTURE_PARAMETERS params;
        // The shape check has just proved that the input is present and has the exact capture
        // size, so this copy cannot read past it.
        std::memcpy(&params, request.InputBuffer, sizeof(params));
        return m_chip.CheckCaptureParameters(params);
    }
    return 0;
}

std::optional<SimDevice::Completion> SimDevice::Take(WINPLAT_IO_REQUEST* request) {
    std::lock_guard lock(m_mutex);
    JournalEntry entry;
    entry.code = request->IoControlCode;
    if (request->InputBuffer != nullptr) {
        const auto* in = static_cast<const uint8_t*>(request->InputBuffer);
        entry.input.assign(in, in + request->InputBufferLength);
    }
    entry.outputSize = request->OutputBufferLength;
    entry.overlapped = request->Overlapped != FALSE;
    if (m_journal.size() >= kJournalLimit) {
        // The older half goes at once, so a request costs no shift of the rest.
        m_journal.erase(m_journal.begin(), m_journal.begin() + kJournalLimit / 2);
    }
    m_journal.push_back(std::move(entry));
    m_faults.NoteRequest();

    if (m_stopping) {
        return Completion{request, ERROR_DEVICE_NOT_AVAILABLE, 0, {}};
    }
    if (const DWORD refusal = Refusal(*request)) {
        return Completion{request, refusal, 0, {}};
    }

    const DWORD code = request->IoControlCode;
    const FaultDecision faults = m_faults.Take(code);
    if (faults.failWith) {
        return Finish({request, *faults.failWith, 0, {}}, faults);
    }
    if (code == IOCTL_BIOMETRIC_CAPTURE_DATA) {
        PendingCapture capture{request, {}, faults};
        std::memcpy(&capture.params, request->InputBuffer, sizeof(capture.params));
        m_pending.push_back(capture);
        m_captureWaiting.notify_all();
        m_wake.notify_all();
        return std::nullopt;
    }
    const ChipAnswer answer = m_chip.Answer(code, static_cast<const uint8_t*>(request->InputBuffer),
                                            request->InputBufferLength);
    if (answer.error != 0) {
        return Finish({request, answer.error, 0, {}}, faults);
    }
    return Finish(Answered(request, answer.bytes, faults), faults);
}

SimDevice::Completion SimDevice::Answered(WINPLAT_IO_REQUEST* request, std::vector<uint8_t> answer,
                                          const FaultDecision& faults) {
    // The smallest of the chip's answer, the caller's buffer and an armed short count wins: a
    // 32-byte answer with 10 armed yields 10 bytes. An armed larger count changes only the number
    // reported and never the bytes copied.
    size_t size = std::min<size_t>(answer.size(), request->OutputBufferLength);
    if (faults.answerBytes) {
        size = std::min<size_t>(size, *faults.answerBytes);
    }
    answer.resize(size);
    const DWORD reported = faults.reportBytes ? *faults.reportBytes : static_cast<DWORD>(size);
    return {request, 0, reported, std::move(answer)};
}

void SimDevice::Deliver(const Completion& completion) {
    // The request is outstanding until completed, so its buffer is still the caller's to hand.
    if (completion.error == 0 && !completion.output.empty()) {
        // Relies on the output being no longer than the caller's buffer, which Answered sees to. A
        // failed completion copies nothing.
        std::memcpy(completion.request->OutputBuffer, completion.output.data(),
                    completion.output.size());
    }
    WinplatCompleteRequest(completion.request, completion.error, completion.bytes);
}

std::optional<SimDevice::Completion> SimDevice::Finish(Completion completion,
                                                       const FaultDecision& faults) {
    // Runs with m_mutex held, since it changes m_delayed. A delay of zero still counts as armed
    // and sends the completion through the queue.
    if (!faults.delay) {
        return completion;
    }
    // Keyed by the due time, so the entry that is due first comes first. The worker is woken
    // because this one may be due before what it is waiting for.
    m_delayed.emplace(Clock::now() + *faults.delay, std::move(completion));
    m_wake.notify_all();
    m_completionHeld.notify_all();
    return std::nullopt;
}

void SimDevice::Cancel(WINPLAT_IO_REQUEST* request) {
    bool found = false;
    {
        // Finding and erasing happen under one lock, so the worker cannot pick up the same request
        // in between and complete it a second time.
        std::lock_guard lock(m_mutex);
        const auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                          [&](const auto& p) { return p.request == request; });
        if (pending != m_pending.end()) {
            m_pending.erase(pending);
            found = true;
        }
        const auto delayed = std::find_if(m_delayed.begin(), m_delayed.end(), [&](const auto& d) {
            return d.second.request == request;
        });
        if (delayed != m_delayed.end()) {
            m_delayed.erase(delayed);
            found = true;
        }
    }
    // A request no longer queued is being completed by the worker right now.
    if (found) {
        WinplatCompleteRequest(request, ERROR_OPERATION_ABORTED, 0);
    }
}

void SimDevice::Present(const std::vector<ScriptedCapture>& captures) {
    std::lock_guard lock(m_mutex);
    // Appended at the end, so captures from several calls keep the order in which they were given.
    m_presented.insert(m_presented.end(), captures.begin(), captures.end());
    m_wake.notify_all();
}

void SimDevice::Lift() {
    std::lock_guard lock(m_mutex);
    // Drops the captures not used yet. Requests in m_pending are left alone and go on waiting.
    m_presented.clear();
}

bool SimDevice::WaitForPendingCapture(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The condition is tested before the wait, so a capture that is already pending returns true
    // at once. False means that the time ran out.
    return m_captureWaiting.wait_for(lock, timeout, [this] { return !m_pending.empty(); });
}

bool SimDevice::WaitForHeldCompletion(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // True only while a delayed completion is still held; one that came due and left the queue
    // earlier does not count.
    return m_completionHeld.wait_for(lock, timeout, [this] { return !m_delayed.empty(); });
}

DWORD SimDevice::SeedTemplate(size_t slot, const TemplateSlot& entry) {
    std::lock_guard lock(m_mutex);
    return m_chip.SeedTemplate(slot, entry);
}

std::vector<TemplateSlot> SimDevice::Templates() const {
    // The slots are returned by value, so the caller can read them after the lock is gone while
    // the chip goes on changing its own.
    std::lock_guard lock(m_mutex);
    return m_chip.Templates();
}

void SimDevice::OverrideNextStatus(DWORD code, uint8_t status) {
    std::lock_guard lock(m_mutex);
    m_chip.OverrideNextStatus(code, status);
}

std::optional<EnrollmentState> SimDevice::CurrentEnrollment() const {
    std::lock_guard lock(m_mutex);
    return m_chip.Enrollment();
}

void SimDevice::FailNext(DWORD code, DWORD win32Error, uint32_t count) {
    // An armed error of zero would be completed as a success with no bytes, not as a failure.
    if (win32Error == ERROR_SUCCESS) {
        throw std::invalid_argument("FailNext: a failure needs a nonzero Win32 error");
    }
    std::lock_guard lock(m_mutex);
    m_faults.ArmFailure(code, win32Error, count);
}

void SimDevice::AnswerShort(DWORD code, DWORD bytes, uint32_t count) {
    std::lock_guard lock(m_mutex);
    m_faults.ArmShortAnswer(code, bytes, count);
}

void SimDevice::ReportLarger(DWORD code, DWORD bytes, uint32_t count) {
    std::lock_guard lock(m_mutex);
    m_faults.ArmLargerCount(code, bytes, count);
}

void SimDevice::FailRequest(uint32_t n, DWORD win32Error) {
    if (win32Error == ERROR_SUCCESS || n == 0) {
        throw std::invalid_argument("FailRequest: needs n >= 1 and a nonzero Win32 error");
    }
    std::lock_guard lock(m_mutex);
    // Counts from the next request, as Take notes a request before it looks up its faults: with 5
    // seen, n = 1 arms number 6. An n of 0 would name a request that has already passed and would
    // never fire.
    m_faults.ArmFailureAt(m_faults.RequestsSeen() + n, win32Error);
}

void SimDevice::AnswerRequestShort(uint32_t n, DWORD bytes) {
    if (n == 0) {
        throw std::invalid_argument("AnswerRequestShort: needs n >= 1");
    }
    std::lock_guard lock(m_mutex);
    m_faults.ArmShortAnswerAt(m_faults.RequestsSeen() + n, bytes);
}

void SimDevice::CompleteLater(DWORD code, std::chrono::milliseconds delay, uint32_t count) {
    std::lock_guard lock(m_mutex);
    m_faults.ArmDelay(code, delay, count);
}

std::vector<JournalEntry> SimDevice::Journal() const {
    std::lock_guard lock(m_mutex);
    return m_journal;
}

size_t SimDevice::CountRequests(DWORD code) const {
    std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(
        m_journal.begin(), m_journal.end(), [&](const JournalEntry& e) { return e.code == code; }));
}

void SimDevice::ClearJournal() {
    std::lock_guard lock(m_mutex);
    // Only the entries go. The request count in m_faults keeps running, so positional faults armed
    // earlier still hit the requests they were meant for.
    m_journal.clear();
}

}  // namespace qorsim::detail
