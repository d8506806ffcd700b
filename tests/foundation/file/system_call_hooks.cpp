/*
 * Replaces fsync for the whole program and lets a test step in at two points. A flush first asks
 * for an armed folder error, then calls the next fsync, and looks for an armed action only after
 * that succeeded. Both settings sit in one struct behind a mutex and are taken out by exchange, so
 * each arming fires once.
 */
#include "system_call_hooks.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace crashsafetest {
namespace {

struct Hooks {
    std::mutex mutex;
    std::function<void(const std::string&)> action;
    int folderFlushError = 0;
};

Hooks& Hook() {
    static Hooks hook;
    return hook;
}

// The path an open descriptor names, or nothing for anything but a file.
std::string FileOfDescriptor(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    // readlink writes no terminator, so the returned length ends the string; a failure gives an
    // empty path, which EndsInTmp turns down.
    const ssize_t length = ::readlink(link.c_str(), path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool EndsInTmp(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0;
}

std::function<void(const std::string&)> TakeAction() {
    Hooks& hook = Hook();
    std::lock_guard lock(hook.mutex);
    // The lock ends with this return, so the caller runs the action unlocked and the action may
    // flush or arm again without a deadlock.
    return std::exchange(hook.action, nullptr);
}

bool ActionArmed() {
    Hooks& hook = Hook();
    std::lock_guard lock(hook.mutex);
    return hook.action != nullptr;
}

// 0 to go on with the real flush, else the errno it fails with.
int TakeFolderFlushError(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode)) {
        return 0;
    }
    Hooks& hook = Hook();
    std::lock_guard lock(hook.mutex);
    // Reached for folders only: a file's flush leaves the error armed.
    return std::exchange(hook.folderFlushError, 0);
}

}  // namespace

void AfterNextTemporaryFlush(std::function<void(const std::string& path)> action) {
    Hooks& hook = Hook();
    std::lock_guard lock(hook.mutex);
    hook.action = std::move(action);
}

void FailNextFolderFlush(int error) {
    Hooks& hook = Hook();
    std::lock_guard lock(hook.mutex);
    hook.folderFlushError = error;
}

void Disarm() {
    AfterNextTemporaryFlush(nullptr);
    FailNextFolderFlush(0);
}

}  // namespace crashsafetest

// Every fsync of the process comes here first, the platform stand-in's too.
extern "C" __attribute__((visibility("default"))) int fsync(int descriptor) {
    using Fsync = int (*)(int);
    // RTLD_NEXT skips this definition; a plain call to fsync here would recurse.
    static const Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    if (const int error = crashsafetest::TakeFolderFlushError(descriptor)) {
        errno = error;
        return -1;
    }
    if (next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = next(descriptor);
    if (result == 0 && crashsafetest::ActionArmed()) {
        const std::string path = crashsafetest::FileOfDescriptor(descriptor);
        if (crashsafetest::EndsInTmp(path)) {
            // Another thread may have taken the action since ActionArmed, so it is tested again.
            if (const auto action = crashsafetest::TakeAction()) {
                action(path);
            }
        }
    }
    return result;
}
