// An identification through the loaded sensor and engine libraries over the
// simulated chip (StartCapture, the wait, FinishCapture, PushDataToEngine,
// IdentifyFeatureSet), beside its floor: the same driver requests sent
// straight to the simulator plus the same log lines written straight to a
// file. Then the same identification after 10 and 100 Attach/Detach cycles:
// each Detach closes its unit's log file, so it must cost what the first did.
//
// Every unit attaches in a log folder of its own, so each sink has a file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "floor_ratio.h"
#include "floor_replay.h"
#include "identify_lane.h"
#include "allocation_counter.h"

namespace {

using benchlane::IdentifyLane;
using Clock = std::chrono::steady_clock;

// The one unit the identifications run on, attached first.
IdentifyLane& Lane() {
    static IdentifyLane& lane = *new IdentifyLane;
    return lane;
}

const benchlane::RecordedIdentification& Recorded() {
    static const benchlane::RecordedIdentification recorded =
        benchlane::RecordOneIdentification(Lane());
    return recorded;
}

int g_attaches = 1;  // Attach calls per library so far

benchfloor::FloorTimes g_floor;

void SetCommonCounters(benchmark::State& state, double seconds) {
    const double lines = static_cast<double>(Recorded().logLines.size());
    state.counters["log_lines"] = lines;
    state.counters["driver_requests"] = static_cast<double>(Recorded().requests.size());
    state.counters["lines_per_s"] = benchmark::Counter(
        lines * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sinks_per_library"] = g_attaches;
    g_floor.SetRatio(state, seconds);
}

void BM_IdentifyFloor(benchmark::State& state) {
    benchfloor::FloorReplay floor(Lane(), Recorded(), Lane().LogFolder());
    const auto start = Clock::now();
    for (auto _ : state) {
        if (!floor.SendRequests()) {
            state.SkipWithError("a driver request failed");
            return;
        }
        floor.WriteLines();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_floor.Note(state.iterations(), seconds / static_cast<double>(state.iterations()));
    SetCommonCounters(state, seconds);
}

// The heap allocations of the calling thread per identification, after a
// first one (the capture buffer and the engine's sample are allocated once).
void BM_Identify(benchmark::State& state) {
    IdentifyLane& lane = Lane();
    Recorded();
    lane.Identify();
    alloccount::StartCounting(alloccount::Counted::kThisThread);
    const auto start = Clock::now();
    for (auto _ : state) {
        if (!lane.Identify()) {
            state.SkipWithError("the identification failed");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t allocations = alloccount::StopCounting();
    state.counters["allocs_per_identify"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    SetCommonCounters(state, seconds);
}

// The same identification once the process has attached `range(0)` units per
// library (the first is the lane itself), all but the lane detached again.
void BM_IdentifyAfterAttaches(benchmark::State& state) {
    IdentifyLane& lane = Lane();
    Recorded();
    while (g_attaches < state.range(0)) {
        IdentifyLane cycle;  // Attach ... Detach, in a folder of its own
        ++g_attaches;
    }
    lane.Identify();
    const auto start = Clock::now();
    for (auto _ : state) {
        if (!lane.Identify()) {
            state.SkipWithError("the identification failed");
            break;
        }
    }
    SetCommonCounters(state, std::chrono::duration<double>(Clock::now() - start).count());
}

BENCHMARK(BM_IdentifyFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Identify)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdentifyAfterAttaches)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchlane::RemoveLogFolders();
    return 0;
}
