// Sleep: the calling thread waits at least the given milliseconds; 0 gives up
// the rest of its time slice, as on Windows.
#include <sched.h>

#include <cerrno>
#include <ctime>

#include "win32.h"

void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(dwMilliseconds / 1000),
                       static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // A signal cuts the wait short; the rest is waited for.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
