// A lock that many holders may share and one may hold alone: what Cancel and
// power events hold while they reach the adapters, and what Attach and Detach
// hold alone. Made of a mutex and a condition variable rather than
// std::shared_mutex, whose Windows runtime (a read-write lock of the threads
// library) leaves two handles behind for every lock destroyed: a service that
// makes a unit at every arrival of the sensor would collect them for months.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qorservice {

class LifeLock {
  public:
    void lock() {
        std::unique_lock guard(m_mutex);
        m_free.wait(guard, [this] { return !m_alone && m_shared == 0; });
        m_alone = true;
    }
    void unlock() {
        {
            std::lock_guard guard(m_mutex);
            m_alone = false;
        }
        m_free.notify_all();
    }
    void lock_shared() {
        std::unique_lock guard(m_mutex);
        m_free.wait(guard, [this] { return !m_alone; });
        ++m_shared;
    }
    void unlock_shared() {
        bool last = false;
        {
            std::lock_guard guard(m_mutex);
            last = --m_shared == 0;
        }
        if (last) {
            m_free.notify_all();
        }
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    unsigned m_shared = 0;
    bool m_alone = false;
};

}  // namespace qorservice
