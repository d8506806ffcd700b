// Heap, local time and process identity.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>

#include "win32.h"

namespace {

// Fills a block with 0xFF and frees it before asking for the same size again. An allocator is
// likely to hand back that same memory, so a missing clear would show up.
TEST(Heap, ZeroMemoryFlagZeroesEvenAReusedBlock) {
    constexpr SIZE_T kSize = 4096;
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    void* dirty = HeapAlloc(heap, 0, kSize);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xFF, kSize);
    ASSERT_TRUE(HeapFree(heap, 0, dirty));

    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, kSize));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block, block + kSize, [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(HeapFree(heap, 0, block));

    // A request for 0 bytes still yields a real, non-null block, which has to be freed like any
    // other.
    void* empty = HeapAlloc(heap, 0, 0);
    EXPECT_NE(empty, nullptr);
    HeapFree(heap, 0, empty);
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
}

// The count follows every kind of handle, opened and closed.
TEST(ProcessHandles, CountFollowsEveryHandleOpenedAndClosed) {
    DWORD before = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    char path[] = "/tmp/qor-handles-XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD open = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &open));
    EXPECT_EQ(open, before + 2);

    CloseHandle(event);
    CloseHandle(file);
    unlink(path);
    DWORD after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
    EXPECT_EQ(after, before);
}

TEST(ProcessHandles, OnlyTheCurrentProcessIsKnown) {
    DWORD count = 7;
    int notAProcess = 0;
    EXPECT_FALSE(GetProcessHandleCount(&notAProcess, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetProcessHandleCount(GetCurrentProcess(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(count, 7u);
}

TEST(Heap, OnlyTheProcessHeapIsAccepted) {
    int notAHeap = 0;
    EXPECT_EQ(HeapAlloc(&notAHeap, 0, 16), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Freeing null succeeds on the process heap, as the test above shows, but fails here: the heap
    // handle is judged even when there is nothing to free.
    EXPECT_FALSE(HeapFree(&notAHeap, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(LocalTime, MatchesTheCalendarClock) {
    // Retried when the second turns between the two readings. The readings
    // bracket it on the precise clock: time() reads a coarse one that can lag
    // a few milliseconds behind the turn of a second.
    const auto second = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec;
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        const time_t before = second();
        SYSTEMTIME now{};
        GetLocalTime(&now);
        if (second() != before) {
            continue;
        }
        tm local{};
        localtime_r(&before, &local);
        EXPECT_EQ(now.wYear, local.tm_year + 1900);
        EXPECT_EQ(now.wMonth, local.tm_mon + 1);
        EXPECT_EQ(now.wDay, local.tm_mday);
        EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
        EXPECT_EQ(now.wHour, local.tm_hour);
        EXPECT_EQ(now.wMinute, local.tm_min);
        EXPECT_EQ(now.wSecond, std::min(local.tm_sec, 59));
        EXPECT_LT(now.wMilliseconds, 1000);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

TEST(ProcessIdentity, IdsAreThoseOfTheKernel) {
    // Asked twice: the second answer comes from what the first one kept.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
        EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
    }
}

TEST(ProcessIdentity, ANewThreadHasItsOwnThreadIdAndTheSameProcessId) {
    const DWORD mainThread = GetCurrentThreadId();
    const DWORD process = GetCurrentProcessId();
    DWORD seenThread = 0, kernelThread = 0, seenProcess = 0;
    // The thread is joined at once, so its three results are complete before they are read and
    // need no locking.
    std::thread([&] {
        seenThread = GetCurrentThreadId();
        kernelThread = static_cast<DWORD>(gettid());
        seenProcess = GetCurrentProcessId();
    }).join();
    EXPECT_EQ(seenThread, kernelThread);
    EXPECT_NE(seenThread, mainThread);
    EXPECT_EQ(seenProcess, process);
    // Asked again after the other thread got its answer: a thread id kept in one place for the
    // whole process would now be wrong here.
    EXPECT_EQ(GetCurrentThreadId(), mainThread);
}

// Exit codes of the forked child, one per id it checks.
constexpr int kChildIdsRight = 0;
// Each failure has its own code because the exit status is all that the child reports to the
// parent.
constexpr int kChildProcessIdWrong = 1;
constexpr int kChildThreadIdWrong = 2;

TEST(ProcessIdentity, AForkedChildHasItsOwnIds) {
    // Both ids are known in the parent before the fork, so a child that kept
    // them would answer with the parent's.
    const DWORD parentProcess = GetCurrentProcessId();
    const DWORD parentThread = GetCurrentThreadId();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Only async-signal-safe work here: no test macros in the child.
        if (GetCurrentProcessId() != static_cast<DWORD>(getpid()) ||
            GetCurrentProcessId() == parentProcess) {
            // _exit skips exit handlers and the flushing of stdio buffers, which the child
            // inherited and would otherwise print a second time.
            _exit(kChildProcessIdWrong);
        }
        // Checked against the kernel and against the parent's id, so an answer carried over from
        // before the fork is caught.
        if (GetCurrentThreadId() != static_cast<DWORD>(gettid()) ||
            GetCurrentThreadId() == parentThread) {
            _exit(kChildThreadIdWrong);
        }
        _exit(kChildIdsRight);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kChildIdsRight)
        << "1: the child answered a wrong process id, 2: a wrong thread id";
    // The child's fresh lookup must leave the parent's own answers as they were.
    EXPECT_EQ(GetCurrentProcessId(), parentProcess);
    EXPECT_EQ(GetCurrentThreadId(), parentThread);
}

}  // namespace
