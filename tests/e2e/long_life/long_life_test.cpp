// A laptop's sleep and wake cycles in one service process: each one detaches
// the unit and attaches it again. After 200 cycles the process must hold what
// it held after 10: the same handles and open files, the same bytes written
// to the log folder per identification, and an identification no slower
// (within a loose bound, on the identifying thread's CPU clock, where the log's
// writes are and a busy machine's other work is not; speed figures come from
// the soak benchmark).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "adapter_log_reader.h"
#include "host/loaded_adapters.h"
#include "process_measures.h"
#include "service_life.h"

namespace {

namespace fs = std::filesystem;
namespace pm = processmeasures;

constexpr unsigned kCycles = 200;
constexpr unsigned kEarlyCycle = 10;
constexpr unsigned kIdentificationsPerCycle = 2;
// The cycles up to a measured one whose identification times make its median.
constexpr unsigned kTimedCycles = 5;

// What the process holds while the unit is attached, after an identification.
struct Held {
    uint32_t handles = 0;
    size_t files = 0;
    uint64_t logBytesPerIdentification = 0;
    std::vector<double> identifySeconds;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class LongLife : public ::testing::Test {
  protected:
    void SetUp() override {
        m_programData = testsupport::MakeProgramData("qor-long-life");
        const qorhost::LoadError error = qorhost::LoadAdapters(
            qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), &m_adapters);
        ASSERT_FALSE(error) << error.message;
        m_life = std::make_unique<servicelife::ServiceLife>(
            m_adapters.Tables(), (fs::path(m_programData) / "unit.db").string());
        ASSERT_TRUE(m_life->Ready()) << m_life->SetupFailure();
    }

    void TearDown() override {
        m_life.reset();
        m_adapters = {};
        testsupport::RemoveProgramData(m_programData);
    }

    // One cycle; `held` gets what the process holds at its last identification.
    void Cycle(Held* held) {
        uint64_t logBytesBefore = 0;
        servicelife::ServiceLife::Watch watch;
        if (held != nullptr) {
            watch.before = [&](unsigned) {
                logBytesBefore = pm::UseOf(testsupport::LogFolder()).bytes;
            };
            watch.after = [&](unsigned, const servicelife::ServiceLife::Timing& timing) {
                held->logBytesPerIdentification =
                    pm::UseOf(testsupport::LogFolder()).bytes - logBytesBefore;
                held->handles = pm::OpenHandles();
                held->files = pm::OpenFiles();
                held->identifySeconds.push_back(timing.threadCpuSeconds);
            };
        }
        const auto result = m_life->Cycle(kIdentificationsPerCycle, watch);
        ASSERT_TRUE(result.ok) << result.failed;
    }

    std::string m_programData;
    qorhost::LoadedAdapters m_adapters;
    std::unique_ptr<servicelife::ServiceLife> m_life;
};

TEST_F(LongLife, TwoHundredSleepAndWakeCyclesHoldWhatTenHeld) {
    Held early;
    Held late;
    for (unsigned cycle = 1; cycle <= kCycles; ++cycle) {
        Held* held = nullptr;
        if (cycle > kEarlyCycle - kTimedCycles && cycle <= kEarlyCycle) {
            held = &early;
        } else if (cycle > kCycles - kTimedCycles) {
            held = &late;
        }
        ASSERT_NO_FATAL_FAILURE(Cycle(held)) << "cycle " << cycle;
    }
    EXPECT_EQ(late.handles, early.handles) << "handles open at cycle 10 and 200";
    EXPECT_EQ(late.files, early.files) << "files open at cycle 10 and 200";
    // Lines carry the time and thread id, which do not change their length here.
    EXPECT_EQ(late.logBytesPerIdentification, early.logBytesPerIdentification)
        << "bytes written to the log folder per identification at cycle 10 and 200";
    EXPECT_GT(early.logBytesPerIdentification, 0u) << "the identification logs nothing";
    const double earlyTime = Median(early.identifySeconds);
    const double lateTime = Median(late.identifySeconds);
    EXPECT_LE(lateTime, 2 * earlyTime)
        << "identification took " << earlyTime * 1e6 << " us of CPU at cycle 10 and "
        << lateTime * 1e6 << " us at cycle 200";
}

// An enrollment and a deletion among the cycles leave the chip and the log as
// the cycles alone do: nothing of the visitor stays behind.
TEST_F(LongLife, EnrollmentsAndDeletionsAmongTheCyclesLeaveNothingOpen) {
    Held first;
    ASSERT_NO_FATAL_FAILURE(Cycle(&first));
    for (unsigned round = 0; round < 5; ++round) {
        ASSERT_TRUE(m_life->EnrollAndDelete()) << "round " << round;
        ASSERT_NO_FATAL_FAILURE(Cycle(nullptr));
    }
    Held last;
    ASSERT_NO_FATAL_FAILURE(Cycle(&last));
    EXPECT_EQ(last.handles, first.handles);
    EXPECT_EQ(last.files, first.files);
}

}  // namespace
