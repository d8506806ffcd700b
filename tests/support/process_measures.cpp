#include "process_measures.h"

#include <filesystem>

#include "win32.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_MEASURE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QOR_MEASURE_ASAN 1
#endif

#if defined(QOR_MEASURE_ASAN)
// The sanitizer runtime's count of the bytes its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace processmeasures {

namespace fs = std::filesystem;

uint32_t OpenHandles() {
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : 0;
}

size_t OpenFiles() {
#if defined(__linux__)
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
#else
    return 0;
#endif
}

uint64_t HeapBytesInUse() {
#if defined(QOR_MEASURE_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

FolderUse UseOf(const std::string& folder) {
    FolderUse use;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            ++use.files;
            const uintmax_t size = it->file_size(sizeError);
            use.bytes += sizeError ? 0 : size;
        }
    }
    return use;
}

FolderUse UseOfTree(const std::string& root) {
    FolderUse use;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            ++use.files;
            const uintmax_t size = it->file_size(sizeError);
            use.bytes += sizeError ? 0 : size;
        }
    }
    return use;
}

}  // namespace processmeasures
