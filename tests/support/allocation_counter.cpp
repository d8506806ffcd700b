// The allocation hook behind allocation_counter.h. Its state is plain atomics
// and thread-locals in the executable's static TLS block (initial-exec), so
// noting an allocation never allocates itself.
#include "allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOR_COUNT_WITH_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QOR_COUNT_WITH_SANITIZER_HOOK 1
#endif
#endif

// The initial-exec model reaches the variable at a fixed offset from the thread pointer. A dynamic
// model may allocate a thread's block on first access, which would re-enter malloc from inside the
// hook.
#define QOR_STATIC_TLS __attribute__((tls_model("initial-exec")))

namespace {

std::atomic<bool> g_countingProcess{false};
std::atomic<size_t> g_processAllocations{0};
thread_local bool t_countingThread QOR_STATIC_TLS = false;
thread_local size_t t_threadAllocations QOR_STATIC_TLS = 0;
thread_local bool t_paused QOR_STATIC_TLS = false;
// Which count the running StartCounting chose.
std::atomic<bool> g_lastWasThread{false};

// Runs inside the allocator on whichever thread allocates, so it must not allocate. A pause on the
// thread wins over both counts.
void NoteAllocation() {
    if (t_paused) {
        return;
    }
    if (t_countingThread) {
        ++t_threadAllocations;
    }
    if (g_countingProcess.load(std::memory_order_relaxed)) {
        // Relaxed order is enough because the counter publishes no other data; fetch_add alone
        // keeps concurrent increments from being lost.
        g_processAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

#ifdef QOR_COUNT_WITH_SANITIZER_HOOK

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void OnSanitizerMalloc(const volatile void*, size_t) {
    NoteAllocation();
}
void OnSanitizerFree(const volatile void*) {}

void InstallHookOnce() {
    // The static local makes installation happen once per process, however often counting starts.
    // The hook then stays in place, and the flags decide whether a call is counted.
    static const int installed =
        __sanitizer_install_malloc_and_free_hooks(&OnSanitizerMalloc, &OnSanitizerFree);
    (void)installed;
}

}  // namespace

#else

extern "C" {
// These are glibc's own entry points. Forwarding to them, not to the standard names, keeps the
// replacements below from calling themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

// Default visibility keeps the symbols exported even in a build that hides symbols, so shared
// libraries can bind to them as well.
#define QOR_EXPORTED __attribute__((visibility("default")))

QOR_EXPORTED void* malloc(size_t size) {
    NoteAllocation();
    return __libc_malloc(size);
}
QOR_EXPORTED void* calloc(size_t count, size_t size) {
    NoteAllocation();
    return __libc_calloc(count, size);
}
// Each call counts as one allocation, even when the block shrinks or stays where it is.
QOR_EXPORTED void* realloc(void* block, size_t size) {
    NoteAllocation();
    return __libc_realloc(block, size);
}
QOR_EXPORTED void* memalign(size_t alignment, size_t size) {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
QOR_EXPORTED void* aligned_alloc(size_t alignment, size_t size) {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
QOR_EXPORTED int posix_memalign(void** block, size_t alignment, size_t size) {
    // The alignment must be a power of two no smaller than a pointer: 24 & 23 is 16, so 24 is
    // refused, while 16 & 15 is 0. A refused call is not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    NoteAllocation();
    void* result = __libc_memalign(alignment, size);
    if (result == nullptr) {
        // The error is the return value, and the caller's pointer is left unwritten.
        return ENOMEM;
    }
    *block = result;
    return 0;
}
QOR_EXPORTED void free(void* block) {
    __libc_free(block);
}
}

namespace {
// Here the replaced functions are in effect from the start, so StartCounting has nothing to
// install.
void InstallHookOnce() {}
}  // namespace

#endif

namespace alloccount {

void StartCounting(Counted what) {
    // Comes before any flag is set, so allocations made by the installation stay out of the count.
    InstallHookOnce();
    const bool thisThread = what == Counted::kThisThread;
    g_lastWasThread.store(thisThread, std::memory_order_relaxed);
    if (thisThread) {
        // The counter is zeroed before the flag goes up, so the count starts clean.
        t_threadAllocations = 0;
        t_countingThread = true;
    } else {
        g_processAllocations.store(0, std::memory_order_relaxed);
        g_countingProcess.store(true, std::memory_order_relaxed);
    }
}

size_t StopCounting() {
    // The choice is shared by the process but the thread count is thread-local, so a kThisThread
    // count must be stopped on the thread that started it.
    if (g_lastWasThread.load(std::memory_order_relaxed)) {
        t_countingThread = false;
        return t_threadAllocations;
    }
    g_countingProcess.store(false, std::memory_order_relaxed);
    return g_processAllocations.load(std::memory_order_relaxed);
}

// Saving the earlier state lets these objects nest: an inner one saves true and restores true, so
// the thread stays paused until the outermost one restores false.
NotCounted::NotCounted() : m_wasPaused(t_paused) {
    t_paused = true;
}

NotCounted::~NotCounted() {
    t_paused = m_wasPaused;
}

}  // namespace alloccount
