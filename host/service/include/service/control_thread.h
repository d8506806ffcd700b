// A unit's sensor control thread: the thread the service activates a unit on
// and that then runs every later request of the unit, one at a time, in the
// order they came. Between requests it runs the unit's idle work (the system
// pool's own captures), which the next request then interrupts.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace qorservice {

class ControlThread {
  public:
    // `idle` runs on the thread each time its queue runs dry; it must return
    // without waiting.
    explicit ControlThread(std::function<void()> idle = {});
    // Runs what was queued, then ends the thread.
    ~ControlThread();
    ControlThread(const ControlThread&) = delete;
    ControlThread& operator=(const ControlThread&) = delete;

    // Runs `work` on the control thread and returns its result once it ran.
    // Called on the control thread itself it runs at once.
    template <typename Work>
    auto Run(Work&& work) -> std::invoke_result_t<Work> {
        using Result = std::invoke_result_t<Work>;
        if (OnThread()) {
            return work();
        }
        std::packaged_task<Result()> task(std::forward<Work>(work));
        std::future<Result> done = task.get_future();
        Post([&task] { task(); });
        return done.get();
    }

    bool OnThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

  private:
    void Post(std::function<void()> work);
    void Loop();

    std::function<void()> m_idle;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace qorservice
