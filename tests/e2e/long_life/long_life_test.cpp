// A laptop's sleep and wake cycles in one service process: each one detaches
// the unit and attaches it again. After 200 cycles the process must hold what
// it held after 10: the same handles and open files, and an identification
// doing the same work: the same slot calls, driver requests and bytes written
// to the log folder. How long it takes is the soak benchmark's figure, which
// a test on a shared machine cannot judge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

// What the process holds while the unit is attached, after an identification,
// and what that identification did.
struct Held {
    uint32_t handles = 0;
    size_t files = 0;
    uint64_t logBytesPerIdentification = 0;
    unsigned slotCalls = 0;
    size_t driverRequests = 0;
};

class LongLife : public ::testing::Test {
  protected:
    void SetUp() override {
        m_programData = testsupport::MakeProgramData("qor-long-life");
        m_savedProgramData = std::getenv("PROGRAMDATA");
        const qorhost::LoadError error = qorhost::LoadAdapters(
            qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), &m_adapters);
        ASSERT_FALSE(error) << error.message;
        m_life = std::make_unique<servicelife::ServiceLife>(
            m_adapters.Tables(), (fs::path(m_programData) / "unit.db").string());
        ASSERT_TRUE(m_life->Ready()) << m_life->SetupFailure();
    }

    void TearDown() override {
        m_life.reset();
        setenv("PROGRAMDATA", m_savedProgramData.c_str(), 1);
        m_adapters = {};
        testsupport::RemoveProgramData(m_programData);
    }

    // Each wake in a log folder of its own, so that every Attach gets files of
    // its own however fast the cycles run: in the field they are seconds or
    // hours apart, while file names tell seconds only.
    void UseNewLogFolder(unsigned cycle) {
        const fs::path root = fs::path(m_programData) / ("wake-" + std::to_string(cycle));
        fs::create_directories(root / "Velmora" / "WBDI");
        setenv("PROGRAMDATA", root.c_str(), 1);
    }

    // One cycle; `held` gets what the process holds at its last identification.
    void Cycle(Held* held) {
        uint64_t logBytesBefore = 0;
        servicelife::ServiceLife::Watch watch;
        if (held != nullptr) {
            // Every log folder of the run: a line written to a file of an
            // earlier wake counts too.
            watch.before = [&](unsigned) { logBytesBefore = pm::UseOfTree(m_programData).bytes; };
            watch.after = [&](unsigned, const servicelife::ServiceLife::Measures& measures) {
                held->logBytesPerIdentification =
                    pm::UseOfTree(m_programData).bytes - logBytesBefore;
                held->handles = pm::OpenHandles();
                held->files = pm::OpenFiles();
                held->slotCalls = measures.slotCalls;
                held->driverRequests = measures.driverRequests;
            };
        }
        const auto result = m_life->Cycle(kIdentificationsPerCycle, watch);
        ASSERT_TRUE(result.ok) << result.failed;
    }

    std::string m_programData;
    std::string m_savedProgramData;
    qorhost::LoadedAdapters m_adapters;
    std::unique_ptr<servicelife::ServiceLife> m_life;
};

TEST_F(LongLife, TwoHundredSleepAndWakeCyclesHoldWhatTenHeld) {
    Held early;
    Held late;
    for (unsigned cycle = 1; cycle <= kCycles; ++cycle) {
        Held* held = nullptr;
        if (cycle == kEarlyCycle) {
            held = &early;
        } else if (cycle == kCycles) {
            held = &late;
        }
        UseNewLogFolder(cycle);
        ASSERT_NO_FATAL_FAILURE(Cycle(held)) << "cycle " << cycle;
    }
    EXPECT_EQ(late.handles, early.handles) << "handles open at cycle 10 and 200";
    EXPECT_EQ(late.files, early.files) << "files open at cycle 10 and 200";
    // Lines carry the time and thread id, which do not change their length here.
    EXPECT_EQ(late.logBytesPerIdentification, early.logBytesPerIdentification)
        << "bytes written to the log folder per identification at cycle 10 and 200";
    EXPECT_GT(early.logBytesPerIdentification, 0u) << "the identification logs nothing";
    EXPECT_EQ(late.slotCalls, early.slotCalls) << "slot calls per identification";
    EXPECT_EQ(late.driverRequests, early.driverRequests) << "driver requests per identification";
    EXPECT_GT(early.slotCalls, 0u) << "no slot call seen in an identification";
    EXPECT_GT(early.driverRequests, 0u) << "no driver request seen in an identification";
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
