// The simulated driver: takes requests from device handles, checks them against
// the contract, lets the chip answer them and completes them, at once or later
// from its own worker thread (captures, delayed completions).
//
// Locking: one mutex guards the chip, the queues, the faults and the journal.
// WinplatCompleteRequest is never called with it held, so the platform may call
// back (Cancel) at any time. A request is completed by whoever takes it out of
// the queues under the lock, so each is completed exactly once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chip_model.h"
#include "fault_plan.h"
#include "sim/simulated_sensor.h"
#include "winplat_host.h"

namespace qorsim::detail {

class SimDevice : public std::enable_shared_from_this<SimDevice> {
  public:
    explicit SimDevice(SimConfig config);
    SimDevice(SimConfig config, std::vector<TemplateSlot> slots, SlotStore store);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    void Start();
    // Stops the worker and aborts every outstanding request; requests that still
    // arrive on open handles fail with ERROR_DEVICE_NOT_AVAILABLE.
    void Shutdown();

    HANDLE Open();

    void Present(const std::vector<ScriptedCapture>& captures);
    void Lift();
    bool WaitForPendingCapture(std::chrono::milliseconds timeout);
    bool WaitForHeldCompletion(std::chrono::milliseconds timeout);

    DWORD SeedTemplate(size_t slot, const TemplateSlot& entry);
    std::vector<TemplateSlot> Templates() const;
    void OverrideNextStatus(DWORD code, uint8_t status);
    std::optional<EnrollmentState> CurrentEnrollment() const;

    void FailNext(DWORD code, DWORD win32Error, uint32_t count);
    void AnswerShort(DWORD code, DWORD bytes, uint32_t count);
    void FailRequest(uint32_t n, DWORD win32Error);
    void AnswerRequestShort(uint32_t n, DWORD bytes);
    void CompleteLater(DWORD code, std::chrono::milliseconds delay, uint32_t count);
    void ReportLarger(DWORD code, DWORD bytes, uint32_t count);

    std::vector<JournalEntry> Journal() const;
    size_t CountRequests(DWORD code) const;
    void ClearJournal();

    const SimConfig& Config() const { return m_config; }

  private:
    using Clock = std::chrono::steady_clock;

    // A request's result, delivered to the platform with WinplatCompleteRequest.
    // The answer lives here until then: the caller's buffer is written at
    // completion, never earlier, and a cancelled request never writes it.
    struct Completion {
        WINPLAT_IO_REQUEST* request;
        DWORD error;
        DWORD bytes;                  // the count reported to the caller
        std::vector<uint8_t> output;  // copied into the caller's buffer at delivery
    };
    struct PendingCapture {
        WINPLAT_IO_REQUEST* request;
        WINBIO_CAPTURE_PARAMETERS params;
        FaultDecision faults;
    };

    static void OnDispatch(void* context, WINPLAT_IO_REQUEST* request);
    static void OnCancel(void* context, WINPLAT_IO_REQUEST* request);
    static void OnClose(void* context);

    void Dispatch(WINPLAT_IO_REQUEST* request);
    void Cancel(WINPLAT_IO_REQUEST* request);
    // Runs a request under the lock: a completion to deliver now, or none when the
    // request was queued (pending capture, delayed completion).
    std::optional<Completion> Take(WINPLAT_IO_REQUEST* request);
    DWORD Refusal(const WINPLAT_IO_REQUEST& request) const;
    // The successful completion of `request` with `answer`, cut to the output and
    // to a short-answer fault, and with the count a larger-count fault reports.
    static Completion Answered(WINPLAT_IO_REQUEST* request, std::vector<uint8_t> answer,
                               const FaultDecision& faults);
    // Delivers `completion` now or, with a delay armed, queues it for the worker.
    std::optional<Completion> Finish(Completion completion, const FaultDecision& faults);

    // Worker thread (sim_device_worker.cpp).
    void WorkerLoop();
    void PairCaptures(std::vector<Completion>& due);
    void CollectDelayed(std::vector<Completion>& due);
    // Writes each answer into its caller's buffer, then completes the request.
    static void Deliver(const Completion& completion);
    static void Deliver(const std::vector<Completion>& completions);

    const SimConfig m_config;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;            // worker: new work or stop
    std::condition_variable m_captureWaiting;  // tests: a capture became pending
    std::condition_variable m_completionHeld;  // tests: a completion is being delayed
    ChipModel m_chip;
    FaultPlan m_faults;
    // The newest requests: a device that lives for a year of requests keeps
    // the last tens of thousands, as many as any test's flow needs.
    static constexpr size_t kJournalLimit = 1 << 16;
    std::vector<JournalEntry> m_journal;
    std::deque<PendingCapture> m_pending;
    std::deque<ScriptedCapture> m_presented;
    std::multimap<Clock::time_point, Completion> m_delayed;
    bool m_stopping = false;
    std::thread m_worker;
};

}  // namespace qorsim::detail
