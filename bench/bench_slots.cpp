// Heap allocations per call of every sensor and engine slot after Attach, the
// first capture and the first export: one counter per slot
// (`<adapter>.<slot>`, allocations per call of that slot, the calling
// thread's), and `allocs_per_tour` for all of them. The tour ends with
// Deactivate and Activate, so its first StartCapture allocates the capture
// buffer again, as the sensor must after Deactivate: 1 in its 5 calls. The driver's side (the
// platform's I/O path and the simulated chip behind DeviceIoControl) and the finger are not
// counted. Each iteration calls every slot once.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "allocation_counter.h"
#include "identify_lane.h"
#include "slot_tour.h"

namespace {

void BM_EverySlotOnce(benchmark::State& state) {
    benchlane::IdentifyLane lane;
    slottour::TourSetting setting;
    setting.pipeline = lane.Pipeline();
    setting.presentFinger = [&lane] {
        const alloccount::NotCounted finger;
        lane.Sim().Touch(benchlane::kEnrolledFinger);
    };
    struct SlotCount {
        size_t calls = 0;
        size_t allocations = 0;
    };
    std::map<std::string, SlotCount> perSlot;
    size_t total = 0;
    bool counting = false;
    const slottour::SlotHook hook = [&](const char* adapter, const char* slot,
                                        const std::function<HRESULT()>& call) {
        if (!counting) {
            call();
            return;
        }
        alloccount::StartCounting(alloccount::Counted::kThisThread);
        call();
        const size_t allocations = alloccount::StopCounting();
        SlotCount& count = perSlot[std::string(adapter) + "." + slot];
        ++count.calls;
        count.allocations += allocations;
        total += allocations;
    };
    // The first capture and export allocate what the slots keep.
    slottour::RunSlotTour(setting, hook);

    counting = true;
    for (auto _ : state) {
        slottour::RunSlotTour(setting, hook);
    }
    for (const auto& [slot, count] : perSlot) {
        state.counters[slot] =
            static_cast<double>(count.allocations) / static_cast<double>(count.calls);
    }
    state.counters["allocs_per_tour"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EverySlotOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchlane::RemoveLogFolders();
    return 0;
}
