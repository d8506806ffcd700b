// The simulator's own thread: completes captures once a finger is presented and
// requests whose completion a test delayed; at shutdown it aborts what is left.
#include <cstring>

#include "capture_answer.h"
#include "sim_device.h"

namespace qorsim::detail {

// Collects due completions under the lock and delivers them after the inner scope has released it.
// Stop is tested before any queue is touched, so once m_stopping is set the worker takes nothing
// more out. A batch collected earlier is still delivered, and the join in Shutdown waits for it.
void SimDevice::WorkerLoop() {
    for (;;) {
        std::vector<Completion> due;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_stopping) {
                    return;
                }
                PairCaptures(due);
                CollectDelayed(due);
                if (!due.empty()) {
                    break;
                }
                // Without a delayed entry there is no deadline, so the worker sleeps until
                // notified. Either wait may also return early, which is harmless because the loop
                // checks everything again.
                if (m_delayed.empty()) {
                    m_wake.wait(lock);
                } else {
                    // A copy: a cancel may erase the entry while the worker waits.
                    const Clock::time_point deadline = m_delayed.begin()->first;
                    m_wake.wait_until(lock, deadline);
                }
            }
        }
        Deliver(due);
    }
}

// Pairs the two queue fronts until one queue is empty: with three requests pending and two
// captures presented, the third request keeps waiting. The caller holds m_mutex.
void SimDevice::PairCaptures(std::vector<Completion>& due) {
    while (!m_pending.empty() && !m_presented.empty()) {
        const PendingCapture capture = m_pending.front();
        const ScriptedCapture presented = m_presented.front();
        m_pending.pop_front();
        m_presented.pop_front();
        // Preset to a failure because the request has already left its queue: if building the
        // answer throws, it is still completed, with no bytes, instead of being lost.
        Completion completion{capture.request, ERROR_GEN_FAILURE, 0, {}};
        try {
            completion = Answered(capture.request, m_chip.Capture(presented, capture.params),
                                  capture.faults);
        } catch (...) {
        }
        if (auto now = Finish(std::move(completion), capture.faults)) {
            due.push_back(std::move(*now));
        }
    }
}

// The map is ordered by due time, so the first entry still in the future ends the scan.
void SimDevice::CollectDelayed(std::vector<Completion>& due) {
    const auto now = Clock::now();
    while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
        due.push_back(std::move(m_delayed.begin()->second));
        m_delayed.erase(m_delayed.begin());
    }
}

void SimDevice::Deliver(const std::vector<Completion>& completions) {
    for (const Completion& completion : completions) {
        Deliver(completion);
    }
}

// Setting the flag and emptying the queues in one locked step leaves the worker nothing to
// complete a second time. The join comes after the lock is released, because the worker needs the
// mutex to see the flag.
void SimDevice::Shutdown() {
    std::vector<Completion> aborted;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_stopping = true;
        for (const PendingCapture& capture : m_pending) {
            aborted.push_back({capture.request, ERROR_OPERATION_ABORTED, 0, {}});
        }
        for (const auto& [when, completion] : m_delayed) {
            aborted.push_back({completion.request, ERROR_OPERATION_ABORTED, 0, {}});
        }
        m_pending.clear();
        m_delayed.clear();
        m_wake.notify_all();
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    Deliver(aborted);
}

}  // namespace qorsim::detail
