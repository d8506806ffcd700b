// A warm log call allocates nothing on the heap, through either sink.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "allocation_counter.h"
#include "foundation/log.h"
#include "log_test_support.h"
#include "winplat_host.h"

namespace {

void StartCountingAllocations() {
    alloccount::StartCounting(alloccount::Counted::kWholeProcess);
}
size_t StopCountingAllocations() {
    return alloccount::StopCounting();
}

char* volatile g_keep;

char* AllocateInTheRuntime() {
    g_keep = strdup("counted");
    return g_keep;
}

// The counter must see allocations made inside the C runtime, or a zero
// below would prove nothing; the per-thread count must leave other threads
// and paused work out.
TEST(AllocationCounter, SeesAllocationsMadeInsideTheRuntime) {
    StartCountingAllocations();
    free(AllocateInTheRuntime());
    const size_t counted = StopCountingAllocations();
    EXPECT_GE(counted, 1u);
}

TEST(AllocationCounter, ThisThreadCountsOnlyItsOwnUnpausedAllocations) {
    // Starting a thread allocates on this one: the other thread waits until
    // the count has begun.
    std::atomic<bool> go{false};
    std::thread other([&go] {
        while (!go.load()) {
            std::this_thread::yield();
        }
        free(AllocateInTheRuntime());
    });
    alloccount::StartCounting(alloccount::Counted::kThisThread);
    go.store(true);
    other.join();
    const size_t otherThreads = alloccount::StopCounting();

    alloccount::StartCounting(alloccount::Counted::kThisThread);
    {
        const alloccount::NotCounted paused;
        free(AllocateInTheRuntime());
    }
    const size_t whilePaused = alloccount::StopCounting();

    alloccount::StartCounting(alloccount::Counted::kThisThread);
    free(AllocateInTheRuntime());
    const size_t own = alloccount::StopCounting();

    EXPECT_EQ(otherThreads, 0u);
    EXPECT_EQ(whilePaused, 0u);
    EXPECT_EQ(own, 1u);
}

class NoAllocation : public logtest::LogFolderTest {};

TEST_F(NoAllocation, WarmLogCountAndProgressCallsAllocateNothing) {
    WinplatSetDebugSink(nullptr, nullptr);
    const std::string path = LogFilePath("Sensor_20240229010203.txt");
    CMsgBase logger;
    ASSERT_TRUE(logger.AddResponder(new CLogResPonder(path.c_str(), "a+", 0)));
    ASSERT_TRUE(logger.AddResponder(new CDbgViewResponder("Qor")));
    const std::wstring widePath = L"C:\\ProgramData\\db.dat";
    const std::string longText(3000, 'x');

    // The first call reads the time zone, which the runtime may allocate for once.
    logger.Log(LOG_LEVEL_TRACE, "SensorAdapterAttach", 1, "warm up %s", "once");

    StartCountingAllocations();
    logger.Log(LOG_LEVEL_TRACE, "SensorAdapterAttach", 2, "->");
    logger.Log(LOG_LEVEL_ERROR, "StorageAdapterOpenDatabase", 3, "open %S hr: %#x %d %02x",
               widePath.c_str(), 0x80098015u, -1, 0xab);
    logger.Log(LOG_LEVEL_ERROR, "F", 4, "%s", longText.c_str());
    logger.Count("Enroll", 5);
    logger.Progress(50);
    const size_t allocations = StopCountingAllocations();

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(logtest::ReadLogFile(path).lines.size(), 4u);
}

}  // namespace
