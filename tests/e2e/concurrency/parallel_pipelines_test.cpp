// 64 service units in one process, each identifying on its control thread,
// asked by a client thread of its own, over a simulated chip of its own, all
// logging at once through the loaded libraries' one logger each. Every unit's
// Attach opened a log file (in a
// folder of its own, so that the names, which carry the second, differ), and
// every line of a library reaches every file of that library. Afterwards each
// file holds each pipeline's lines whole, in the order the pipeline wrote
// them, none lost, none repeated, and all files of a library hold the same
// lines in the same order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log_line.h"
#include "service_lane.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;
using concurrency::EnrolledFinger;
using concurrency::LogLine;

constexpr int kPipelines = 64;
// Identifications per pipeline while all run at once. Each line of a library
// is written to all 64 of its files.
#if defined(__SANITIZE_THREAD__)
constexpr int kCycles = 2;
#else
constexpr int kCycles = 12;
#endif

constexpr const char* kLibraries[] = {"Sensor_", "Engine_"};

std::string ReadFrom(const fs::path& file, uintmax_t offset) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The one file of `folder` whose name starts with `prefix`, or an empty path.
fs::path OnlyFile(const fs::path& folder, const std::string& prefix) {
    fs::path found;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            found = entry.path();
            ++count;
        }
    }
    return count == 1 ? found : fs::path();
}

struct Lane {
    EnrolledFinger finger;
    std::unique_ptr<concurrency::ServiceLane> unit;
    fs::path files[std::size(kLibraries)];  // this unit's log file of each library
    // What one identification writes to each library's log, line by line.
    std::vector<std::string> cycleLines[std::size(kLibraries)];
    DWORD threadId = 0;  // the unit's control thread, which logs its lines
    int failures = 0;
    std::string firstFailure;
};

class ParallelPipelines : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* programData = std::getenv("PROGRAMDATA");
        ASSERT_NE(programData, nullptr);
        m_programData = programData;
        m_root = fs::path(m_programData) / "parallel";
        const qorhost::LoadError error = qorhost::LoadAdapters(
            qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), &m_adapters);
        ASSERT_FALSE(error) << error.message;

        m_lanes.resize(kPipelines);
        for (int i = 0; i < kPipelines; ++i) {
            Lane& lane = m_lanes[i];
            // Each unit attaches with a log folder of its own.
            const fs::path home = m_root / ("p" + std::to_string(i));
            fs::create_directories(home / "Velmora" / "WBDI");
            setenv("PROGRAMDATA", home.c_str(), 1);
            lane.finger =
                concurrency::MakeFinger(300 + i, static_cast<UCHAR>(1 + i % 10), 5000 + i);
            lane.unit = std::make_unique<concurrency::ServiceLane>(
                m_adapters.Tables(), std::vector<EnrolledFinger>{lane.finger}, home / "unit.db");
            ASSERT_EQ(lane.unit->Opened(), S_OK) << lane.unit->FailedSlot();
            for (size_t library = 0; library < std::size(kLibraries); ++library) {
                lane.files[library] = OnlyFile(home / "Velmora" / "WBDI", kLibraries[library]);
                ASSERT_FALSE(lane.files[library].empty()) << home << " " << kLibraries[library];
            }
            // The first capture after Attach chooses its format and logs more;
            // every later identification logs the same lines.
            ASSERT_TRUE(Identify(lane)) << lane.firstFailure;
            RecordCycleLines(lane);
            if (HasFatalFailure()) {
                return;
            }
        }
        setenv("PROGRAMDATA", m_programData.c_str(), 1);
    }

    void TearDown() override {
        setenv("PROGRAMDATA", m_programData.c_str(), 1);
        for (Lane& lane : m_lanes) {
            lane.unit.reset();
        }
        m_adapters = {};
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    static bool Identify(Lane& lane) {
        lane.unit->Sim().Touch(lane.finger.signature);
        const qorservice::IdentifyOutcome identified = lane.unit->Unit().Identify();
        if (FAILED(identified.result)) {
            lane.firstFailure =
                std::string(identified.stage) + " gave " + std::to_string(identified.result);
            return false;
        }
        if (!concurrency::IdentifiedAs(identified, lane.finger)) {
            lane.firstFailure = "the finger was not identified";
            return false;
        }
        return true;
    }

    // Sizes of every lane's files, so that only what comes after is read.
    std::vector<std::vector<uintmax_t>> Sizes() const {
        std::vector<std::vector<uintmax_t>> sizes(m_lanes.size());
        for (size_t i = 0; i < m_lanes.size(); ++i) {
            for (const fs::path& file : m_lanes[i].files) {
                sizes[i].push_back(fs::file_size(file));
            }
        }
        return sizes;
    }

    // Records what one identification of `lane` writes to each library's log,
    // while nothing else runs: read from the lane's own files.
    void RecordCycleLines(Lane& lane) {
        std::vector<uintmax_t> before;
        for (const fs::path& file : lane.files) {
            before.push_back(fs::file_size(file));
        }
        ASSERT_TRUE(Identify(lane)) << lane.firstFailure;
        for (size_t library = 0; library < std::size(kLibraries); ++library) {
            const std::string text = ReadFrom(lane.files[library], before[library]);
            std::vector<std::string_view> lines;
            ASSERT_TRUE(concurrency::SplitLines(text, &lines));
            for (const std::string_view line : lines) {
                const auto parsed = concurrency::ParseLogLine(line);
                ASSERT_TRUE(parsed.has_value()) << line;
                lane.cycleLines[library].push_back(parsed->What());
            }
            ASSERT_FALSE(lane.cycleLines[library].empty()) << kLibraries[library];
        }
    }

    // Checks what one file received while the lanes ran: whole, well-formed
    // lines of this process, each lane's in its order and complete. Returns
    // the file's lines as "thread id: what" for comparing files.
    std::vector<std::string> CheckFile(size_t library, const fs::path& file, uintmax_t from,
                                       const std::map<uint64_t, size_t>& laneOfThread) {
        SCOPED_TRACE(file.string());
        const std::string text = ReadFrom(file, from);
        std::vector<std::string_view> lines;
        EXPECT_TRUE(concurrency::SplitLines(text, &lines)) << "the last line is cut";
        std::vector<size_t> seen(m_lanes.size(), 0);
        std::vector<std::string> order;
        order.reserve(lines.size());
        const uint64_t processId = GetCurrentProcessId();
        for (size_t n = 0; n < lines.size(); ++n) {
            const std::optional<LogLine> line = concurrency::ParseLogLine(lines[n]);
            if (!line) {
                ADD_FAILURE() << "line " << n << " is not a whole log line: " << lines[n];
                return order;
            }
            EXPECT_EQ(line->processId, processId);
            const auto lane = laneOfThread.find(line->threadId);
            if (lane == laneOfThread.end()) {
                ADD_FAILURE() << "line " << n << " comes from no lane's thread: " << lines[n];
                return order;
            }
            const std::vector<std::string>& cycle = m_lanes[lane->second].cycleLines[library];
            const size_t position = seen[lane->second]++;
            if (position >= cycle.size() * kCycles ||
                line->What() != cycle[position % cycle.size()]) {
                ADD_FAILURE() << "line " << n << " is out of lane " << lane->second
                              << "'s order at its line " << position << ": " << lines[n];
                return order;
            }
            order.push_back(std::to_string(line->threadId) + ": " + line->What());
        }
        for (size_t i = 0; i < m_lanes.size(); ++i) {
            EXPECT_EQ(seen[i], m_lanes[i].cycleLines[library].size() * kCycles)
                << "lines of lane " << i;
        }
        return order;
    }

    std::string m_programData;
    fs::path m_root;
    qorhost::LoadedAdapters m_adapters;
    std::vector<Lane> m_lanes;
};

TEST_F(ParallelPipelines, EveryLogFileHoldsEveryLineWholeAndInOrder) {
    const auto before = Sizes();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (Lane& lane : m_lanes) {
        lane.threadId = lane.unit->ControlThreadId();
        threads.emplace_back([&lane, &go] {
            while (!go.load(std::memory_order_acquire)) {
                std::this_thread::yield();
            }
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                if (!Identify(lane)) {
                    ++lane.failures;
                }
            }
        });
    }
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::map<uint64_t, size_t> laneOfThread;
    for (size_t i = 0; i < m_lanes.size(); ++i) {
        EXPECT_EQ(m_lanes[i].failures, 0) << "lane " << i << ": " << m_lanes[i].firstFailure;
        laneOfThread[m_lanes[i].threadId] = i;
    }
    ASSERT_EQ(laneOfThread.size(), m_lanes.size()) << "threads share an id";

    for (size_t library = 0; library < std::size(kLibraries); ++library) {
        SCOPED_TRACE(kLibraries[library]);
        std::vector<std::string> firstOrder;
        for (size_t i = 0; i < m_lanes.size(); ++i) {
            std::vector<std::string> order =
                CheckFile(library, m_lanes[i].files[library], before[i][library], laneOfThread);
            if (HasFailure()) {
                return;
            }
            // Each line reaches the sinks under one lock: every file sees the
            // lines in one order.
            if (i == 0) {
                firstOrder = std::move(order);
                continue;
            }
            ASSERT_EQ(order.size(), firstOrder.size()) << m_lanes[i].files[library];
            const auto differ = std::mismatch(order.begin(), order.end(), firstOrder.begin());
            ASSERT_TRUE(differ.first == order.end())
                << m_lanes[i].files[library] << " line " << (differ.first - order.begin()) << ": "
                << *differ.first << "\n  first file: " << *differ.second;
        }
    }
}

}  // namespace
