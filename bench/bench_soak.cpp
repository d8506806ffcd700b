// A year of a laptop's sleep and wake cycles in one service process, on the
// simulated sensor: every cycle attaches the unit (sensor, engine, storage),
// opens the database, identifies the enrolled finger three times and verifies
// it, passes a sleep and a wake, closes the database and detaches. Every 100
// cycles a visitor's finger is enrolled and deleted, and every 25 the three
// libraries are unloaded and loaded again, as the service may do.
//
// Every 100 cycles it notes the identification time, the heap in use, the
// handles and files open, the bytes the adapters write to the log folder per
// identification and the files there; it prints them as a table, draws them
// into an SVG beside the output, and judges each figure flat (the last tenth's
// median within 5 % of the first tenth's) or, for the log folder, bounded.
//
//   bench_soak [--soak_cycles=N] [--soak_reload_every=N] [--soak_out=PREFIX]
//              [benchmark flags]
//
// writes PREFIX.txt (the table) and PREFIX.svg (default: bench_soak in the
// current folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter_log_reader.h"
#include "host/loaded_adapters.h"
#include "process_measures.h"
#include "service_life.h"
#include "soak_plot.h"
#include "soak_samples.h"

namespace {

namespace fs = std::filesystem;
namespace pm = processmeasures;

constexpr unsigned kSampleEvery = 100;
constexpr unsigned kEnrollEvery = 100;
unsigned g_reloadEvery = 25;  // 0: never
constexpr unsigned kIdentificationsPerCycle = 3;

unsigned g_cycles = 5000;
std::string g_out = "bench_soak";

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A year's reloads are far apart; here they come every few milliseconds. A
// library writes only files it created in its own load, so each load starts
// in a second of its own, as it would in the field: its first Attach then
// makes new files instead of finding the names of the last load's taken.
void WaitForTheNextSecond() {
    const time_t now = time(nullptr);
    while (time(nullptr) == now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool Load(qorhost::LoadedAdapters* adapters) {
    WaitForTheNextSecond();
    const qorhost::LoadError error =
        qorhost::LoadAdapters(qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), adapters);
    if (error) {
        std::cerr << "cannot load the adapters: " << error.message << "\n";
    }
    return !error;
}

void BM_ServiceYear(benchmark::State& state) {
    const std::string programData = testsupport::MakeProgramData("qor-soak");
    std::vector<soak::Sample> samples;
    unsigned reloads = 0;
    for (auto _ : state) {
        auto adapters = std::make_unique<qorhost::LoadedAdapters>();
        if (!Load(adapters.get())) {
            state.SkipWithError("cannot load the adapters");
            break;
        }
        servicelife::ServiceLife life(adapters->Tables(),
                                      (fs::path(programData) / "unit.db").string());
        if (!life.Ready()) {
            state.SkipWithError((std::string("setup failed at ") + life.SetupFailure()).c_str());
            break;
        }
        std::vector<double> identifySeconds;
        std::vector<double> identifyCpuSeconds;
        soak::Sample held;
        uint64_t logBytesBefore = 0;
        for (unsigned cycle = 1; cycle <= g_cycles; ++cycle) {
            const bool sampled = cycle % kSampleEvery == 0;
            servicelife::ServiceLife::Watch watch;
            watch.before = [&](unsigned i) {
                if (sampled && i + 1 == kIdentificationsPerCycle) {
                    logBytesBefore = pm::UseOf(testsupport::LogFolder()).bytes;
                }
            };
            watch.after = [&](unsigned i, const servicelife::ServiceLife::Timing& timing) {
                identifySeconds.push_back(timing.wallSeconds);
                identifyCpuSeconds.push_back(timing.threadCpuSeconds);
                if (sampled && i + 1 == kIdentificationsPerCycle) {
                    held.logBytesPerIdentification = static_cast<double>(
                        pm::UseOf(testsupport::LogFolder()).bytes - logBytesBefore);
                    held.handles = pm::OpenHandles();
                    held.filesOpen = static_cast<double>(pm::OpenFiles());
                }
            };
            const auto result = life.Cycle(kIdentificationsPerCycle, watch);
            if (!result.ok) {
                state.SkipWithError((std::string("cycle failed at ") + result.failed).c_str());
                break;
            }
            if (cycle % kEnrollEvery == 0 && !life.EnrollAndDelete()) {
                state.SkipWithError("enrollment and deletion failed");
                break;
            }
            if (sampled) {
                held.cycle = cycle;
                held.identifyMicroseconds = Median(identifySeconds) * 1e6;
                held.identifyCpuMicroseconds = Median(identifyCpuSeconds) * 1e6;
                held.heapBytes = static_cast<double>(pm::HeapBytesInUse());
                held.logFolderFiles =
                    static_cast<double>(pm::UseOf(testsupport::LogFolder()).files);
                samples.push_back(held);
                identifySeconds.clear();
                identifyCpuSeconds.clear();
            }
            if (g_reloadEvery != 0 && cycle % g_reloadEvery == 0) {
                adapters = std::make_unique<qorhost::LoadedAdapters>();  // unloads the old ones
                if (!Load(adapters.get())) {
                    state.SkipWithError("cannot load the adapters again");
                    break;
                }
                life.Reload(adapters->Tables());
                ++reloads;
            }
        }
    }
    testsupport::RemoveProgramData(programData);

    std::ofstream table(g_out + ".txt");
    soak::PrintTable(table, samples);
    soak::PrintTable(std::cout, samples);
    soak::WritePlot(g_out + ".svg", samples);
    std::cout << "\ntable: " << g_out << ".txt, plot: " << g_out << ".svg\n";

    state.counters["cycles"] = g_cycles;
    state.counters["reloads"] = reloads;
    bool allFlat = !samples.empty();
    for (const soak::Figure& figure : soak::Figures()) {
        const soak::Verdict verdict = soak::Judge(samples, figure);
        allFlat = allFlat && verdict.flat;
    }
    state.counters["flat"] = allFlat ? 1 : 0;
}

BENCHMARK(BM_ServiceYear)->Iterations(1)->Unit(benchmark::kSecond);

// Takes this program's own flags out of the argument list.
void ReadOwnFlags(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], "--soak_cycles=", 14) == 0) {
            g_cycles = static_cast<unsigned>(std::strtoul(argv[i] + 14, nullptr, 10));
        } else if (std::strncmp(argv[i], "--soak_reload_every=", 20) == 0) {
            g_reloadEvery = static_cast<unsigned>(std::strtoul(argv[i] + 20, nullptr, 10));
        } else if (std::strncmp(argv[i], "--soak_out=", 11) == 0) {
            g_out = argv[i] + 11;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
    ReadOwnFlags(&argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
