// Heap, local time and process identity.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "win32.h"

namespace {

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

    void* empty = HeapAlloc(heap, 0, 0);
    EXPECT_NE(empty, nullptr);
    HeapFree(heap, 0, empty);
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
}

TEST(Heap, OnlyTheProcessHeapIsAccepted) {
    int notAHeap = 0;
    EXPECT_EQ(HeapAlloc(&notAHeap, 0, 16), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(HeapFree(&notAHeap, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(LocalTime, MatchesTheCalendarClock) {
    // Retried when the second turns between the two readings.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const time_t before = time(nullptr);
        SYSTEMTIME now{};
        GetLocalTime(&now);
        if (time(nullptr) != before) {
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
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
}

}  // namespace
