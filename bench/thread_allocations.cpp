// The allocator entry points, replaced so each call is noted for the calling
// thread. Thread-local plain values in an executable live in its static TLS
// block, so noting an allocation allocates nothing itself.
#include "thread_allocations.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Counting is off in every thread until that thread calls StartCounting, and allocations of other
// threads never reach its count.
thread_local bool t_counting = false;
thread_local size_t t_allocations = 0;

void NoteAllocation() {
    if (t_counting) {
        ++t_allocations;
    }
}

}  // namespace

extern "C" {
// The C library's own entry points. The replacements must forward to these, since calling malloc
// by name would recurse into them.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

#define BENCH_EXPORTED __attribute__((visibility("default")))

BENCH_EXPORTED void* malloc(size_t size) {
    NoteAllocation();
    return __libc_malloc(size);
}
BENCH_EXPORTED void* calloc(size_t count, size_t size) {
    NoteAllocation();
    return __libc_calloc(count, size);
}
// One call counts once, whether the block grows in place or moves.
BENCH_EXPORTED void* realloc(void* block, size_t size) {
    NoteAllocation();
    return __libc_realloc(block, size);
}
BENCH_EXPORTED void* memalign(size_t alignment, size_t size) {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
BENCH_EXPORTED void* aligned_alloc(size_t alignment, size_t size) {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
BENCH_EXPORTED int posix_memalign(void** block, size_t alignment, size_t size) {
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and is refused. A refused call is not counted, while one that runs out of memory is.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    NoteAllocation();
    void* result = __libc_memalign(alignment, size);
    if (result == nullptr) {
        return ENOMEM;
    }
    *block = result;
    return 0;
}
BENCH_EXPORTED void free(void* block) {
    __libc_free(block);
}
}

namespace benchalloc {

void StartCounting() {
    t_allocations = 0;
    t_counting = true;
}

// The count survives until the next StartCounting.
size_t StopCounting() {
    t_counting = false;
    return t_allocations;
}

// Saving the earlier state lets guards nest: an inner one restores false, and only the outermost
// turns counting back on.
NotCounted::NotCounted() : m_wasCounting(t_counting) {
    t_counting = false;
}

NotCounted::~NotCounted() {
    t_counting = m_wasCounting;
}

}  // namespace benchalloc
