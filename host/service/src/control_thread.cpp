#include "service/control_thread.h"

namespace qorservice {

ControlThread::ControlThread(std::function<void()> idle)
    : m_idle(std::move(idle)), m_thread([this] { Loop(); }) {}

ControlThread::~ControlThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void ControlThread::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void ControlThread::Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            if (m_stopping) {
                return;
            }
            if (m_idle) {
                lock.unlock();
                m_idle();
                lock.lock();
            }
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            continue;
        }
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

}  // namespace qorservice
