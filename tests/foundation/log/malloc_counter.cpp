// Without a sanitizer the executable defines the allocator entry points
// itself; the C runtime sends its own allocations through them too. Under a
// sanitizer, whose runtime owns those entry points, its allocation hook is
// used instead.
#include "malloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// These macros are predefined by the compiler when the sanitizer is on; compilers that report it
// through __has_feature instead are handled by the next branch.
#define QOR_COUNT_WITH_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in a nested #if because a preprocessor without __has_feature could not
// parse the call, even behind a defined() check on the same line.
#define QOR_COUNT_WITH_SANITIZER_HOOK 1
#endif
#endif

namespace {

// Both atomics have constant initial values, so they are ready for allocations made before main or
// during other static initialization.
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_allocations{0};

// This runs inside malloc itself, so it must not allocate: that would call it again without end.
// Relaxed order is enough for a plain tally that publishes no other data.
void NoteAllocation() {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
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

// The static local installs the hooks on the first call only, however often counting is started.
void InstallHookOnce() {
    static const int installed =
        __sanitizer_install_malloc_and_free_hooks(&OnSanitizerMalloc, &OnSanitizerFree);
    (void)installed;
}

}  // namespace

#else

extern "C" {
// These are glibc's own names for its allocator. The replacements below must forward to them,
// since calling malloc there would recurse.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

// Default visibility lets calls from shared libraries bind to these definitions too, even in a
// build that hides symbols.
#define QOR_EXPORTED __attribute__((visibility("default")))

QOR_EXPORTED void* malloc(size_t size) {
    NoteAllocation();
    return __libc_malloc(size);
}
QOR_EXPORTED void* calloc(size_t count, size_t size) {
    NoteAllocation();
    return __libc_calloc(count, size);
}
// Each call counts as one allocation, even when the block is resized in place.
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
    // The alignment must be a power of two and at least the size of a pointer: 24 & 23 is 16, so
    // 24 is refused, while 16 & 15 is 0. A refused call is not counted and leaves *block alone.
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
QOR_EXPORTED void free(void* block) {
    __libc_free(block);
}
}

namespace {
void InstallHookOnce() {}
}  // namespace

#endif

namespace alloccount {

void StartCountingAllocations() {
    InstallHookOnce();
    // The tally is cleared before counting is switched on; the other way round, an allocation in
    // between could be wiped out. Installing the hook comes earlier still, so its own allocations
    // stay out.
    g_allocations.store(0, std::memory_order_relaxed);
    g_counting.store(true, std::memory_order_relaxed);
}

size_t StopCountingAllocations() {
    g_counting.store(false, std::memory_order_relaxed);
    return g_allocations.load(std::memory_order_relaxed);
}

}  // namespace alloccount
