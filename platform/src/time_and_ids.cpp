#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "win32.h"

namespace {

// Windows reads both ids from per-process and per-thread memory; here they are
// asked of the kernel once and kept. 0 is never a valid id, so it means "not
// known yet". A forked child starts on a copy of the forking thread with the
// parent's values: the fork handler below forgets them in the child.
std::atomic<DWORD> g_processId{0};
thread_local DWORD t_threadId = 0;

void ForgetIdsInForkedChild() {
    g_processId.store(0, std::memory_order_relaxed);
    t_threadId = 0;
}

// Registered at load, before any id can be asked for; glibc drops the handler
// when the library is unloaded.
const int g_forkHandlerRegistered = pthread_atfork(nullptr, nullptr, &ForgetIdsInForkedChild);

}  // namespace

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime == nullptr) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The calendar fields change once a second; log lines ask many times a second.
    thread_local time_t t_convertedSecond = -1;
    thread_local tm t_convertedLocal{};
    if (now.tv_sec != t_convertedSecond) {
        localtime_r(&now.tv_sec, &t_convertedLocal);
        t_convertedSecond = now.tv_sec;
    }
    const tm& local = t_convertedLocal;
    lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
    lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);  // 0 is Sunday on both
    lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
    lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
    lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
    // A leap second (60) is folded into 59, which Windows cannot express.
    lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    lpSystemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

DWORD WINAPI GetCurrentProcessId(void) {
    (void)g_forkHandlerRegistered;
    DWORD id = g_processId.load(std::memory_order_relaxed);
    if (id == 0) {
        id = static_cast<DWORD>(getpid());
        g_processId.store(id, std::memory_order_relaxed);
    }
    return id;
}

// The kernel's thread id, as log lines and debuggers show it.
DWORD WINAPI GetCurrentThreadId(void) {
    if (t_threadId == 0) {
        t_threadId = static_cast<DWORD>(gettid());
    }
    return t_threadId;
}
