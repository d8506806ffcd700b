// OutputDebugStringA goes to the host's sink, if it set one.
//
// The sink runs under the sink lock: calls reach it one at a time, and once
// WinplatSetDebugSink returns the old sink is no longer being called, so its
// context may be freed. (A plain mutex, not a reader-writer lock, so that
// steady output from many threads cannot starve WinplatSetDebugSink.) A sink
// that writes debug output itself is not called again (its text is dropped)
// rather than deadlocking.
#include <mutex>

#include "winplat_host.h"

namespace {

struct DebugSink {
    std::mutex mutex;
    WINPLAT_DEBUG_SINK sink = nullptr;
    void* context = nullptr;
};

DebugSink& TheSink() {
    static DebugSink& sink = *new DebugSink;
    return sink;
}

thread_local bool t_insideSink = false;

class InsideSink {
  public:
    InsideSink() { t_insideSink = true; }
    ~InsideSink() { t_insideSink = false; }
    InsideSink(const InsideSink&) = delete;
    InsideSink& operator=(const InsideSink&) = delete;
};

}  // namespace

void WinplatSetDebugSink(WINPLAT_DEBUG_SINK sink, void* context) {
    if (t_insideSink) {
        return;  // would wait for itself
    }
    try {
        DebugSink& target = TheSink();
        std::lock_guard lock(target.mutex);
        target.sink = sink;
        target.context = context;
    } catch (...) {
        // Locking failed: the sink stays as it was.
    }
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString == nullptr || t_insideSink) {
        return;
    }
    try {
        DebugSink& target = TheSink();
        std::lock_guard lock(target.mutex);
        if (target.sink != nullptr) {
            InsideSink inside;
            target.sink(target.context, lpOutputString);
        }
    } catch (...) {
        // Debug output is best effort and never fails the caller.
    }
}
