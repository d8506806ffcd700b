// The cost of one log call that reaches a file, against a bare write(2) of a
// line of the same length (its ratio `x_floor`, in the same run), and the heap
// allocations per log call (must be 0).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "floor_ratio.h"
#include "foundation/log.h"
#include "allocation_counter.h"

namespace {

constexpr const char* kFunction = "SensorAdapterStartCapture";
constexpr int32_t kSourceLine = 412;
constexpr const char* kFormat = "hr: %#x";
constexpr unsigned kResult = 0x80098005u;

// A fresh folder for the benchmark's files, removed at exit.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            perror("mkdtemp");
            std::exit(1);
        }
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Google Benchmark runs each function several times; every run gets a
    // file of its own, since the log sink only ever creates a new file.
    std::string NewFile(const char* stem) {
        return (m_path / (std::string(stem) + std::to_string(++m_files) + ".txt")).string();
    }

  private:
    std::filesystem::path m_path;
    int m_files = 0;
};

ScratchFolder& Scratch() {
    static ScratchFolder folder;
    return folder;
}

benchfloor::FloorTimes g_bareWrite;

void BM_LogCallToFileSink(benchmark::State& state) {
    const std::string path = Scratch().NewFile("log");
    CMsgBase logger;
    auto* sink = new CLogResPonder(path.c_str(), "a+", 0);
    if (!sink->HasFile()) {
        delete sink;
        state.SkipWithError("cannot create the log file");
        return;
    }
    logger.AddResponder(sink);
    logger.Log(LOG_LEVEL_TRACE, kFunction, kSourceLine, kFormat, kResult);  // warm up

    const auto sizeBefore = std::filesystem::file_size(path);
    alloccount::StartCounting(alloccount::Counted::kWholeProcess);
    const benchfloor::Stopwatch watch;
    for (auto _ : state) {
        logger.Log(LOG_LEVEL_TRACE, kFunction, kSourceLine, kFormat, kResult);
    }
    const double seconds = watch.Seconds();
    const size_t allocations = alloccount::StopCounting();
    g_bareWrite.SetRatio(state, seconds);
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["line_bytes"] =
        benchmark::Counter(static_cast<double>(std::filesystem::file_size(path) - sizeBefore),
                           benchmark::Counter::kAvgIterations);
}

void BM_BareWriteOfSameLength(benchmark::State& state) {
    // The line the log call above writes, with today's ids and time.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char message[64] = {};
    snprintf(message, sizeof message, kFormat, kResult);
    char line[kLogFileLineBufferSize] = {};
    const size_t length =
        FormatFileLogLine(line, sizeof line, GetCurrentProcessId(), GetCurrentThreadId(), now,
                          kFunction, kSourceLine, message);

    const std::string path = Scratch().NewFile("bare");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        state.SkipWithError("cannot create file");
        return;
    }
    const benchfloor::Stopwatch watch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(fd, line, length));
    }
    g_bareWrite.Note(state.iterations(), watch.Seconds() / static_cast<double>(state.iterations()));
    close(fd);
    state.counters["line_bytes"] = static_cast<double>(length);
}
// The same two side by side: each iteration times a block of bare writes and
// then a block of log calls, so a change of load on a shared machine reaches
// both alike. `x_floor` is the log calls' wall-clock time over the bare
// writes'; `x_floor_cpu` the same with the thread's CPU time, which leaves out
// the time other processes hold the CPU.
void BM_LogCallBesideBareWrite(benchmark::State& state) {
    constexpr int kBlock = 32;
    const std::string logPath = Scratch().NewFile("paired-log");
    CMsgBase logger;
    auto* sink = new CLogResPonder(logPath.c_str(), "a+", 0);
    logger.AddResponder(sink);
    const std::string barePath = Scratch().NewFile("paired-bare");
    const int fd = open(barePath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!sink->HasFile() || fd < 0) {
        state.SkipWithError("cannot create the files");
        return;
    }
    logger.Log(LOG_LEVEL_TRACE, kFunction, kSourceLine, kFormat, kResult);  // warm up
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char message[64];
    snprintf(message, sizeof message, kFormat, kResult);
    char line[kLogFileLineBufferSize];
    const size_t length =
        FormatFileLogLine(line, sizeof line, GetCurrentProcessId(), GetCurrentThreadId(), now,
                          kFunction, kSourceLine, message);

    double bareSeconds = 0;
    double logSeconds = 0;
    double bareCpu = 0;
    double logCpu = 0;
    for (auto _ : state) {
        const benchfloor::Stopwatch bare;
        const benchfloor::ThreadCpuStopwatch bareOnCpu;
        for (int i = 0; i < kBlock; ++i) {
            benchmark::DoNotOptimize(write(fd, line, length));
        }
        bareCpu += bareOnCpu.Seconds();
        bareSeconds += bare.Seconds();
        const benchfloor::Stopwatch log;
        const benchfloor::ThreadCpuStopwatch logOnCpu;
        for (int i = 0; i < kBlock; ++i) {
            logger.Log(LOG_LEVEL_TRACE, kFunction, kSourceLine, kFormat, kResult);
        }
        logCpu += logOnCpu.Seconds();
        logSeconds += log.Seconds();
    }
    close(fd);
    const double calls = static_cast<double>(state.iterations()) * kBlock;
    state.counters["log_ns"] = logSeconds / calls * 1e9;
    state.counters["bare_ns"] = bareSeconds / calls * 1e9;
    state.counters["x_floor"] = bareSeconds > 0 ? logSeconds / bareSeconds : 0;
    state.counters["log_cpu_ns"] = logCpu / calls * 1e9;
    state.counters["bare_cpu_ns"] = bareCpu / calls * 1e9;
    state.counters["x_floor_cpu"] = bareCpu > 0 ? logCpu / bareCpu : 0;
}

BENCHMARK(BM_BareWriteOfSameLength);
BENCHMARK(BM_LogCallToFileSink);
BENCHMARK(BM_LogCallBesideBareWrite);

}  // namespace

BENCHMARK_MAIN();
