// What a long-running service process holds, read from outside the adapters:
// the handles it has open, its open files, its heap in use, and what the
// adapters have put into a log folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace processmeasures {

// The process's open handles (GetProcessHandleCount: every event, file and
// device handle; on Linux the stand-in's handle table).
uint32_t OpenHandles();

// The process's open file descriptors (/proc/self/fd on Linux; 0 elsewhere:
// on Windows the handle count covers the files).
size_t OpenFiles();

// Heap bytes in use (the sanitizer's allocator under AddressSanitizer; on
// Windows the busy blocks of every heap of the process).
uint64_t HeapBytesInUse();

// Regular files of `folder` and the sum of their sizes.
struct FolderUse {
    size_t files = 0;
    uint64_t bytes = 0;
};
FolderUse UseOf(const std::string& folder);
// The same for `root` and every folder under it.
FolderUse UseOfTree(const std::string& root);

}  // namespace processmeasures
