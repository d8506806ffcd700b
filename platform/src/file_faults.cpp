#include "file_faults.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

#include "call_guard.h"

namespace winplat {
namespace {

constexpr size_t kCallKinds = WINPLAT_FILE_DELETE + 1;

struct ArmedFault {
    WINPLAT_FILE_CALL kind;
    ULONG callNumber;  // the count of `kind` at which it fires
    DWORD error;
};

// Every file call passes here, log lines included, so the common case (no
// scope, nothing armed) is two atomic operations and no lock. The counts are
// atomic so that case can keep them without the mutex; `scoped` and `anyArmed`
// mirror `scope` and `armed` for it and change only under the mutex.
struct FileFaults {
    std::mutex mutex;
    std::optional<std::string> scope;  // absolute, no trailing slash; none: every call
    std::array<std::atomic<ULONG>, kCallKinds> counts{};
    std::vector<ArmedFault> armed;
    std::atomic<bool> scoped{false};
    std::atomic<bool> anyArmed{false};
};

// Never destroyed: file calls may run on other threads while the process exits.
FileFaults& Faults() {
    static FileFaults& faults = *new FileFaults;
    return faults;
}

bool KnownKind(WINPLAT_FILE_CALL kind) {
    return kind >= WINPLAT_FILE_OPEN && static_cast<size_t>(kind) < kCallKinds;
}

bool InScope(const std::optional<std::string>& scope, const std::string& path) {
    if (!scope) {
        return true;
    }
    if (path.compare(0, scope->size(), *scope) != 0) {
        return false;
    }
    return path.size() == scope->size() || path[scope->size()] == '/' || *scope == "/";
}

// The fault armed for call number `count` of `kind`, taken out; mutex held.
std::optional<DWORD> TakeArmedFault(FileFaults& faults, WINPLAT_FILE_CALL kind, ULONG count) {
    for (auto fault = faults.armed.begin(); fault != faults.armed.end(); ++fault) {
        if (fault->kind == kind && fault->callNumber == count) {
            const DWORD error = fault->error;
            faults.armed.erase(fault);
            faults.anyArmed.store(!faults.armed.empty());
            return error;
        }
    }
    return std::nullopt;
}

// Mutex held (the call is in scope).
std::optional<DWORD> CountInScope(FileFaults& faults, WINPLAT_FILE_CALL kind) {
    const ULONG count = faults.counts[kind].fetch_add(1) + 1;
    return TakeArmedFault(faults, kind, count);
}

// Without a scope every call counts. The count is taken before `anyArmed` is
// read and WinplatFailFileCall sets `anyArmed` before it reads the count (all
// sequentially consistent): a call that sees nothing armed has a number below
// any fault being armed at that moment, so no fault is ever skipped.
std::optional<DWORD> CountWithoutScope(FileFaults& faults, WINPLAT_FILE_CALL kind) {
    const ULONG count = faults.counts[kind].fetch_add(1) + 1;
    if (!faults.anyArmed.load()) {
        return std::nullopt;
    }
    std::lock_guard lock(faults.mutex);
    return TakeArmedFault(faults, kind, count);
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    std::string folder(PATH_MAX, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) {
        return path;
    }
    folder.resize(folder.find('\0'));
    return folder + (folder == "/" ? "" : "/") + path;
}

std::optional<DWORD> CountFileCall(WINPLAT_FILE_CALL kind, const std::string& path) {
    if (!KnownKind(kind)) {
        return std::nullopt;
    }
    FileFaults& faults = Faults();
    if (!faults.scoped.load(std::memory_order_relaxed)) {
        return CountWithoutScope(faults, kind);
    }
    std::lock_guard lock(faults.mutex);
    if (!InScope(faults.scope, path)) {
        return std::nullopt;
    }
    return CountInScope(faults, kind);
}

std::optional<DWORD> CountFileCall(WINPLAT_FILE_CALL kind, const std::string& path,
                                   const std::string& otherPath) {
    if (!KnownKind(kind)) {
        return std::nullopt;
    }
    FileFaults& faults = Faults();
    if (!faults.scoped.load(std::memory_order_relaxed)) {
        return CountWithoutScope(faults, kind);
    }
    std::lock_guard lock(faults.mutex);
    if (!InScope(faults.scope, path) && !InScope(faults.scope, otherPath)) {
        return std::nullopt;
    }
    return CountInScope(faults, kind);
}

}  // namespace winplat

using namespace winplat;

void WinplatSetFileFaultScope(const char* folder) {
    GuardedCall<bool>(false, [&] {
        std::optional<std::string> scope;
        if (folder != nullptr) {
            std::string absolute = AbsolutePath(folder);
            while (absolute.size() > 1 && absolute.back() == '/') {
                absolute.pop_back();
            }
            scope = std::move(absolute);
        }
        FileFaults& faults = Faults();
        std::lock_guard lock(faults.mutex);
        faults.scoped.store(scope.has_value(), std::memory_order_relaxed);
        faults.scope = std::move(scope);
        return true;
    });
}

void WinplatFailFileCall(WINPLAT_FILE_CALL kind, ULONG nth, DWORD error) {
    GuardedCall<bool>(false, [&] {
        FileFaults& faults = Faults();
        std::lock_guard lock(faults.mutex);
        if (!KnownKind(kind) || nth == 0) {
            return false;
        }
        // Set before the count is read: see CountWithoutScope.
        faults.armed.reserve(faults.armed.size() + 1);
        faults.anyArmed.store(true);
        const ULONG count = faults.counts[kind].load();
        if (count > ULONG_MAX - nth) {
            faults.anyArmed.store(!faults.armed.empty());
            return false;
        }
        faults.armed.push_back({kind, count + nth, error});
        return true;
    });
}

void WinplatClearFileFaults(void) {
    GuardedCall<bool>(false, [] {
        FileFaults& faults = Faults();
        std::lock_guard lock(faults.mutex);
        faults.scope.reset();
        faults.scoped.store(false, std::memory_order_relaxed);
        for (std::atomic<ULONG>& count : faults.counts) {
            count.store(0);
        }
        faults.armed.clear();
        faults.anyArmed.store(false);
        return true;
    });
}

ULONG WinplatFileCallCount(WINPLAT_FILE_CALL kind) {
    return GuardedCall<ULONG>(0, [&]() -> ULONG {
        FileFaults& faults = Faults();
        std::lock_guard lock(faults.mutex);
        return KnownKind(kind) ? faults.counts[kind].load() : 0;
    });
}
