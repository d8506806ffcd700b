// A figure beside its floor in the same run: the floor's benchmark notes the
// time per iteration of each of its runs, and a later benchmark reports its
// own time per iteration divided by the floor's. Google Benchmark first runs a
// function with few iterations to size the measured run; only the runs with
// the most iterations count, and of those (one per repetition) the median.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

namespace benchfloor {

class FloorTimes {
  public:
    void Note(benchmark::IterationCount iterations, double secondsPerIteration) {
        m_runs.emplace_back(iterations, secondsPerIteration);
    }

    // 0 before the floor has run.
    double SecondsPerIteration() const {
        benchmark::IterationCount most = 0;
        for (const auto& run : m_runs) {
            most = std::max(most, run.first);
        }
        std::vector<double> measured;
        for (const auto& run : m_runs) {
            if (run.first == most) {
                measured.push_back(run.second);
            }
        }
        std::sort(measured.begin(), measured.end());
        return measured.empty() ? 0 : measured[measured.size() / 2];
    }

    // Sets the counter `x_floor` of `state` from its measured seconds.
    void SetRatio(benchmark::State& state, double seconds) const {
        const double floor = SecondsPerIteration();
        if (floor > 0 && state.iterations() > 0) {
            state.counters["x_floor"] = seconds / static_cast<double>(state.iterations()) / floor;
        }
    }

  private:
    std::vector<std::pair<benchmark::IterationCount, double>> m_runs;
};

// Wall-clock seconds since construction, the time Google Benchmark reports.
class Stopwatch {
  public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

  private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// CPU seconds of the calling thread since construction, system time included
// (a write's time in the kernel is the thread's). Unlike wall-clock time it
// leaves out the time other processes hold the CPU, which on a shared machine
// can be most of it.
class ThreadCpuStopwatch {
  public:
    double Seconds() const { return Now() - m_start; }

  private:
    static double Now() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
    double m_start = Now();
};

}  // namespace benchfloor
