#include "process_measures.h"

#include <cstring>
#include <filesystem>
#include <vector>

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

#if defined(_WIN32)
// This process's entries in the system's handle table, for a system whose
// GetProcessHandleCount answers 0 (Wine's does).
static uint32_t HandlesInTheSystemTable() {
    using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Through void*: the found address is the function's, whatever FARPROC says.
    const auto query = ntdll == nullptr
                           ? nullptr
                           : reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
                                 GetProcAddress(ntdll, "NtQuerySystemInformation")));
    if (query == nullptr) {
        return 0;
    }
    struct Entry {
        PVOID object;
        ULONG_PTR processId;
        ULONG_PTR handle;
        ULONG grantedAccess;
        USHORT creatorBackTraceIndex;
        USHORT objectTypeIndex;
        ULONG attributes;
        ULONG reserved;
    };
    constexpr ULONG kExtendedHandleInformation = 64;
    constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<unsigned char> buffer(ULONG{1} << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(kExtendedHandleInformation, buffer.data(),
                                  static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch && buffer.size() < (size_t{1} << 28)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) {
            return 0;
        }
        break;
    }
    const size_t header = 2 * sizeof(ULONG_PTR);
    ULONG_PTR listed = 0;
    std::memcpy(&listed, buffer.data(), sizeof listed);
    const size_t fits = (buffer.size() - header) / sizeof(Entry);
    const ULONG_PTR self = GetCurrentProcessId();
    uint32_t count = 0;
    for (size_t i = 0; i < listed && i < fits; ++i) {
        Entry entry;
        std::memcpy(&entry, buffer.data() + header + i * sizeof(Entry), sizeof entry);
        count += entry.processId == self ? 1 : 0;
    }
    return count;
}
#endif

uint32_t OpenHandles() {
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count)) {
        count = 0;
    }
#if defined(_WIN32)
    if (count == 0) {
        count = HandlesInTheSystemTable();
    }
#endif
    return count;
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

#if defined(_WIN32)
// The busy blocks of every heap of the process: the C runtime's allocations
// and the adapters' HeapAlloc both live in them.
static uint64_t BusyBytesOf(HANDLE heap) {
    uint64_t bytes = 0;
    if (!HeapLock(heap)) {
        return 0;
    }
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
            bytes += entry.cbData;
        }
    }
    HeapUnlock(heap);
    return bytes;
}
#endif

uint64_t HeapBytesInUse() {
#if defined(QOR_MEASURE_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    uint64_t bytes = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        bytes += BusyBytesOf(heaps[i]);
    }
    return bytes;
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
