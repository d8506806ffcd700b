// A year of a laptop's sleep and wake cycles in one service process, on the
// simulated sensor (soak_year.h tells the cycle). Every 100 cycles it notes the
// identification time, the heap in use, the handles and files open, the bytes
// the adapters write to the log folder per identification and the files there;
// it prints them as a table, draws them into an SVG beside the output, and
// judges each figure flat (the last tenth's median within 5 % of the first
// tenth's) or, for the log folder, bounded.
//
//   bench_soak [--soak_cycles=N] [--soak_reload_every=N] [--soak_out=PREFIX]
//              [benchmark flags]
//
// writes PREFIX.txt (the table) and PREFIX.svg (default: bench_soak in the
// current folder).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "adapter_log_reader.h"
#include "soak_year.h"

namespace {

namespace fs = std::filesystem;

soak::YearPlan g_plan;
std::string g_out = "bench_soak";

void BM_ServiceYear(benchmark::State& state) {
    const std::string programData = testsupport::MakeProgramData("qor-soak");
    soak::YearPlan plan = g_plan;
    plan.libraryFolder = QOR_ADAPTER_LIBRARY_FOLDER;
    plan.databasePath = (fs::path(programData) / "unit.db").string();
    plan.logFolder = testsupport::LogFolder();
    soak::YearReport report;
    for (auto _ : state) {
        report = soak::RunYear(plan);
        if (!report.failure.empty()) {
            state.SkipWithError(report.failure.c_str());
        }
    }
    testsupport::RemoveProgramData(programData);

    const bool allFlat = soak::ReportYear(report, g_out, std::cout);
    state.counters["cycles"] = plan.cycles;
    state.counters["reloads"] = report.reloads;
    state.counters["flat"] = allFlat ? 1 : 0;
}

BENCHMARK(BM_ServiceYear)->Iterations(1)->Unit(benchmark::kSecond);

// Takes this program's own flags out of the argument list.
void ReadOwnFlags(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], "--soak_cycles=", 14) == 0) {
            g_plan.cycles = static_cast<unsigned>(std::strtoul(argv[i] + 14, nullptr, 10));
        } else if (std::strncmp(argv[i], "--soak_reload_every=", 20) == 0) {
            g_plan.reloadEvery = static_cast<unsigned>(std::strtoul(argv[i] + 20, nullptr, 10));
        } else if (std::strncmp(argv[i], "--soak_out=", 11) == 0) {
            g_out = argv[i] + 11;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
}

}  // namespace

// glibc's per-thread caches keep up to seven freed blocks of each size for the
// thread that freed them, and its count of the heap in use includes them: they
// fill slowly as the cycle's threads meet new sizes, which reads as growth
// that stops once they are full. Without them the count is the blocks in use.
void NoteThreadCaches() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables == nullptr || std::strstr(tunables, "glibc.malloc.tcache_count=0") == nullptr) {
        std::cout << "note: the heap in use includes glibc's per-thread caches of freed blocks;\n"
                     "      GLIBC_TUNABLES=glibc.malloc.tcache_count=0 leaves them out\n";
    }
}

int main(int argc, char** argv) {
    ReadOwnFlags(&argc, argv);
    NoteThreadCaches();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
