// Counts heap allocations, for tests and benchmarks that must show a path
// allocates nothing: either every allocation in the process or only those of
// the calling thread. Link allocation_counter.cpp (the target
// `allocation_counter`) into an executable of its own: without a sanitizer it
// replaces the process's allocator entry points (the C runtime sends its own
// allocations through them too); under a sanitizer, whose runtime owns those
// entry points, it counts through the sanitizer's allocation hook.
#pragma once

#include <cstddef>

namespace alloccount {

enum class Counted {
    kWholeProcess,  // every thread's allocations
    kThisThread,    // only the calling thread's
};

// Starts counting from zero. One count at a time per process.
void StartCounting(Counted what);
// Stops counting and returns the allocations since StartCounting.
size_t StopCounting();

// While one lives, the calling thread's allocations are not counted (work that
// stands for something else, such as the kernel or the user's finger).
class NotCounted {
  public:
    NotCounted();
    ~NotCounted();
    NotCounted(const NotCounted&) = delete;
    NotCounted& operator=(const NotCounted&) = delete;

  private:
    bool m_wasPaused;
};

}  // namespace alloccount
