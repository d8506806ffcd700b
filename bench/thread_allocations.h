// Heap allocations made by the calling thread, for benchmarks that must show
// that a path allocates nothing. The executable that links
// thread_allocations.cpp replaces the process allocator; benchmarks are built
// without sanitizers, whose runtimes own the allocator.
//
// Work that stands for the kernel on Windows (the driver and the platform's
// I/O path behind DeviceIoControl) is not counted: see driver_calls.cpp.
#pragma once

#include <cstddef>

namespace benchalloc {

// Starts counting this thread's allocations from zero.
void StartCounting();
// Stops counting and returns how many this thread made since StartCounting.
size_t StopCounting();

// While one lives, this thread's allocations are not counted.
class NotCounted {
  public:
    NotCounted();
    ~NotCounted();
    NotCounted(const NotCounted&) = delete;
    NotCounted& operator=(const NotCounted&) = delete;

  private:
    bool m_wasCounting;
};

}  // namespace benchalloc
