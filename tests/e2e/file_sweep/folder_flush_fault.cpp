/*
 * Replaces fsync for the process so that a chosen flush of one armed folder fails with a given
 * errno. Arming, counting and the replacement share one record behind a mutex, so a flush on
 * another thread sees an arming whole or not at all. A flush that is not picked goes on to the
 * next fsync in the dynamic linker's search order.
 */
#include "folder_flush_fault.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

namespace filesweep {
namespace {

struct FolderFlushFault {
    std::mutex mutex;
    std::string folder;  // canonical; empty: disarmed
    unsigned count = 0;
    unsigned failAt = 0;
    int error = 0;
};

FolderFlushFault& Fault() {
    static FolderFlushFault fault;
    return fault;
}

// The folder an open descriptor names, or nothing for anything else.
std::string FolderOfDescriptor(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode)) {
        return {};
    }
    char path[PATH_MAX] = {};
    // The kernel gives the resolved path here, which is why the armed folder is kept in canonical
    // form: the two are compared as plain strings.
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// 0 to go on with the real flush, else the errno it fails with.
int FlushFault(int descriptor) {
    FolderFlushFault& fault = Fault();
    std::lock_guard lock(fault.mutex);
    if (fault.folder.empty() || FolderOfDescriptor(descriptor) != fault.folder) {
        return 0;
    }
    // With failAt 2 the first flush passes, the second fails and the third passes again. The count
    // is already 1 at the first comparison, so failAt 0 only counts.
    ++fault.count;
    return fault.count == fault.failAt ? fault.error : 0;
}

}  // namespace

void ArmFolderFlushFault(const std::string& folder, unsigned nth, int error) {
    std::error_code ignored;
    // An empty or missing folder yields an empty path instead of an exception, and that leaves the
    // fault disarmed.
    const std::string canonical = std::filesystem::canonical(folder, ignored).string();
    FolderFlushFault& fault = Fault();
    std::lock_guard lock(fault.mutex);
    fault.folder = canonical;
    fault.count = 0;
    fault.failAt = nth;
    fault.error = error;
}

unsigned FolderFlushCount() {
    FolderFlushFault& fault = Fault();
    std::lock_guard lock(fault.mutex);
    return fault.count;
}

void DisarmFolderFlushFault() {
    ArmFolderFlushFault("", 0, 0);
}

}  // namespace filesweep

// Every fsync of the process comes here first, the platform stand-in's too.
extern "C" __attribute__((visibility("default"))) int fsync(int descriptor) {
    using Fsync = int (*)(int);
    static const Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    if (const int error = filesweep::FlushFault(descriptor)) {
        errno = error;
        return -1;
    }
    if (next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return next(descriptor);
}
