#include "file_faults.h"

#include <unistd.h>

#include <array>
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

struct FileFaults {
    std::mutex mutex;
    std::optional<std::string> scope;  // absolute, no trailing slash; none: every call
    std::array<ULONG, kCallKinds> counts{};
    std::vector<ArmedFault> armed;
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

std::optional<DWORD> CountInScope(FileFaults& faults, WINPLAT_FILE_CALL kind) {
    const ULONG count = ++faults.counts[kind];
    for (auto fault = faults.armed.begin(); fault != faults.armed.end(); ++fault) {
        if (fault->kind == kind && fault->callNumber == count) {
            const DWORD error = fault->error;
            faults.armed.erase(fault);
            return error;
        }
    }
    return std::nullopt;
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
    FileFaults& faults = Faults();
    std::lock_guard lock(faults.mutex);
    if (!KnownKind(kind) || !InScope(faults.scope, path)) {
        return std::nullopt;
    }
    return CountInScope(faults, kind);
}

std::optional<DWORD> CountFileCall(WINPLAT_FILE_CALL kind, const std::string& path,
                                   const std::string& otherPath) {
    FileFaults& faults = Faults();
    std::lock_guard lock(faults.mutex);
    if (!KnownKind(kind) || (!InScope(faults.scope, path) && !InScope(faults.scope, otherPath))) {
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
        faults.scope = std::move(scope);
        return true;
    });
}

void WinplatFailFileCall(WINPLAT_FILE_CALL kind, ULONG nth, DWORD error) {
    GuardedCall<bool>(false, [&] {
        FileFaults& faults = Faults();
        std::lock_guard lock(faults.mutex);
        if (!KnownKind(kind) || nth == 0 || faults.counts[kind] > ULONG_MAX - nth) {
            return false;
        }
        faults.armed.push_back({kind, faults.counts[kind] + nth, error});
        return true;
    });
}

void WinplatClearFileFaults(void) {
    GuardedCall<bool>(false, [] {
        FileFaults& faults = Faults();
        std::lock_guard lock(faults.mutex);
        faults.scope.reset();
        faults.counts.fill(0);
        faults.armed.clear();
        return true;
    });
}

ULONG WinplatFileCallCount(WINPLAT_FILE_CALL kind) {
    return GuardedCall<ULONG>(0, [&]() -> ULONG {
        FileFaults& faults = Faults();
        std::lock_guard lock(faults.mutex);
        return KnownKind(kind) ? faults.counts[kind] : 0;
    });
}
