// 1, 8 and 64 pipelines identifying in parallel in one process, each on a
// simulated chip of its own: identifications per second per pipeline and log
// lines per second in all, beside one writer that writes the same lines
// straight to a file with write(2).
//
// Two cases. Each pipeline's unit has its own log files, and the log keeps
// every sink of the process: with N units attached, each line goes to N files
// per library, under that library's one logger mutex. To tell that fan-out
// from the mutex itself, the first case attaches every unit but the first
// without a log folder (their sinks have no file and write nothing), so each
// line reaches one file and only the mutex is shared.
//
// Units are attached once and reused; the first unit is shared by both cases
// and carries the only file of the first case. Sinks without a file stay in the
// second case too (63 of them, each a skipped call per line).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <mutex>

#include "identify_lane.h"

namespace {

using benchlane::IdentifyLane;

constexpr int kMostPipelines = 64;

struct Lanes {
    std::mutex mutex;
    std::array<std::unique_ptr<IdentifyLane>, kMostPipelines> withFiles;
    std::array<std::unique_ptr<IdentifyLane>, kMostPipelines> silent;  // [0] unused
    int files = 0;
};

Lanes& AllLanes() {
    static Lanes& lanes = *new Lanes;
    return lanes;
}

// Lane `index` whose unit has log files of its own, attached on first use.
IdentifyLane& LaneWithFile(int index) {
    Lanes& all = AllLanes();
    const std::lock_guard lock(all.mutex);
    if (!all.withFiles[index]) {
        all.withFiles[index] = std::make_unique<IdentifyLane>(true);
        ++all.files;
    }
    return *all.withFiles[index];
}

// Lane `index` of the one-file case: the first lane with a file, the others silent.
IdentifyLane& LaneSharingOneFile(int index) {
    if (index == 0) {
        return LaneWithFile(0);
    }
    Lanes& all = AllLanes();
    const std::lock_guard lock(all.mutex);
    if (!all.silent[index]) {
        all.silent[index] = std::make_unique<IdentifyLane>(false);
    }
    return *all.silent[index];
}

int FilesPerLibrary() {
    Lanes& all = AllLanes();
    const std::lock_guard lock(all.mutex);
    return all.files;
}

// What one identification logs, recorded on the first lane while it is alone.
const benchlane::RecordedIdentification& Recorded() {
    static const benchlane::RecordedIdentification recorded =
        benchlane::RecordOneIdentification(LaneWithFile(0));
    return recorded;
}

// One thread writing an identification's lines straight to a file.
void BM_OneWriterFloor(benchmark::State& state) {
    const auto& lines = Recorded().logLines;
    static int files = 0;
    const std::string path =
        LaneWithFile(0).LogFolder() + "/writer" + std::to_string(++files) + ".txt";
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
        state.SkipWithError("cannot create the file");
        return;
    }
    for (auto _ : state) {
        for (const std::string& line : lines) {
            benchmark::DoNotOptimize(::write(file, line.data(), line.size()));
        }
    }
    ::close(file);
    state.counters["lines_per_s"] = benchmark::Counter(
        static_cast<double>(lines.size() * state.iterations()), benchmark::Counter::kIsRate);
}

template <IdentifyLane& (*LaneOf)(int)>
void PipelinesIdentifying(benchmark::State& state) {
    const double lines = static_cast<double>(Recorded().logLines.size());
    IdentifyLane& lane = LaneOf(state.thread_index());
    lane.Identify();
    for (auto _ : state) {
        if (!lane.Identify()) {
            state.SkipWithError("the identification failed");
            break;
        }
    }
    const double done = static_cast<double>(state.iterations());
    // Summed over the threads, then divided by the threads for the per-pipeline figure.
    state.counters["identify_per_s_per_pipeline"] =
        benchmark::Counter(done, benchmark::Counter::kAvgThreadsRate);
    state.counters["lines_per_s"] = benchmark::Counter(done * lines, benchmark::Counter::kIsRate);
    state.counters["files_per_library"] =
        benchmark::Counter(FilesPerLibrary(), benchmark::Counter::kAvgThreads);
}

void BM_PipelinesSharingOneLogFile(benchmark::State& state) {
    PipelinesIdentifying<LaneSharingOneFile>(state);
}

void BM_PipelinesEachWithItsLogFile(benchmark::State& state) {
    PipelinesIdentifying<LaneWithFile>(state);
}

BENCHMARK(BM_OneWriterFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipelinesSharingOneLogFile)
    ->Threads(1)
    ->Threads(8)
    ->Threads(kMostPipelines)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipelinesEachWithItsLogFile)
    ->Threads(1)
    ->Threads(8)
    ->Threads(kMostPipelines)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchlane::RemoveLogFolders();
    return 0;
}
