/*
 * Runs a long series of service cycles, samples the process as it goes and turns the samples into
 * a report. RunYear loads the adapters, drives ServiceLife through the cycles and swaps the
 * libraries at intervals; ReportYear then prints, plots and judges the result. A failure ends the
 * run early but keeps the samples taken so far. ReportYear does not look at the failure text, so
 * its callers must check that themselves.
 */
#include "soak_year.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "host/loaded_adapters.h"
#include "process_measures.h"
#include "service_life.h"
#include "soak_plot.h"

namespace soak {

namespace {

namespace pm = processmeasures;

// With fewer than 100 cycles no sample is taken, and ReportYear then returns false.
constexpr unsigned kSampleEvery = 100;
constexpr unsigned kEnrollEvery = 100;
constexpr unsigned kIdentificationsPerCycle = 3;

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

bool Load(const std::string& folder, qorhost::LoadedAdapters* adapters, std::string* failure) {
    WaitForTheNextSecond();
    const qorhost::LoadError error =
        qorhost::LoadAdapters(qorhost::DefaultAdapterPaths(folder), adapters);
    if (error) {
        *failure = "cannot load the adapters: " + error.message;
    }
    return !error;
}

}  // namespace

YearReport RunYear(const YearPlan& plan) {
    YearReport report;
    // Declared before `life` and so destroyed after it: `life` works through these libraries'
    // tables.
    auto adapters = std::make_unique<qorhost::LoadedAdapters>();
    if (!Load(plan.libraryFolder, adapters.get(), &report.failure)) {
        return report;
    }
    servicelife::ServiceLife life(adapters->Tables(), plan.databasePath);
    if (!life.Ready()) {
        report.failure = std::string("setup failed at ") + life.SetupFailure();
        return report;
    }
    std::vector<double> identifySeconds;
    std::vector<double> identifyCpuSeconds;
    // Filled in two steps: the `after` hook sets handles, open files and log bytes during the
    // cycle, and the code after the cycle adds the rest.
    Sample held;
    uint64_t logBytesBefore = 0;
    for (unsigned cycle = 1; cycle <= plan.cycles; ++cycle) {
        const bool sampled = cycle % kSampleEvery == 0;
        servicelife::ServiceLife::Watch watch;
        watch.before = [&](unsigned i) {
            if (sampled && i + 1 == kIdentificationsPerCycle) {
                logBytesBefore = pm::UseOf(plan.logFolder).bytes;
            }
        };
        watch.after = [&](unsigned i, const servicelife::ServiceLife::Measures& measures) {
            identifySeconds.push_back(measures.wallSeconds);
            identifyCpuSeconds.push_back(measures.threadCpuSeconds);
            if (sampled && i + 1 == kIdentificationsPerCycle) {
                // The difference spans one identification, the cycle's last, so it needs no
                // division.
                held.logBytesPerIdentification =
                    static_cast<double>(pm::UseOf(plan.logFolder).bytes - logBytesBefore);
                held.handles = pm::OpenHandles();
                held.filesOpen = static_cast<double>(pm::OpenFiles());
            }
        };
        const auto result = life.Cycle(kIdentificationsPerCycle, watch);
        if (!result.ok) {
            report.failure = "cycle " + std::to_string(cycle) + " failed at " + result.failed;
            return report;
        }
        // Enrollment shares the sampling rhythm, so a sample's heap and log folder count are read
        // just after one.
        if (cycle % kEnrollEvery == 0 && !life.EnrollAndDelete()) {
            report.failure = "cycle " + std::to_string(cycle) + ": enrollment and deletion failed";
            return report;
        }
        if (sampled) {
            held.cycle = cycle;
            // The median covers the 300 identifications of 100 cycles; the factor turns seconds
            // into microseconds.
            held.identifyMicroseconds = Median(identifySeconds) * 1e6;
            held.identifyCpuMicroseconds = Median(identifyCpuSeconds) * 1e6;
            held.heapBytes = static_cast<double>(pm::HeapBytesInUse());
            held.logFolderFiles = static_cast<double>(pm::UseOf(plan.logFolder).files);
            report.samples.push_back(held);
            identifySeconds.clear();
            identifyCpuSeconds.clear();
        }
        // The zero test comes first, as a modulo by 0 is undefined. With 25, cycles 25, 50, 75 and
        // so on end in a reload.
        if (plan.reloadEvery != 0 && cycle % plan.reloadEvery == 0) {
            // The old libraries go before Load brings in the new ones, so `life` must not run
            // another cycle until Reload has given it the new tables.
            adapters = std::make_unique<qorhost::LoadedAdapters>();  // unloads the old ones
            if (!Load(plan.libraryFolder, adapters.get(), &report.failure)) {
                return report;
            }
            life.Reload(adapters->Tables());
            ++report.reloads;
        }
    }
    return report;
}

bool ReportYear(const YearReport& report, const std::string& prefix, std::ostream& out) {
    std::ofstream table(prefix + ".txt");
    PrintTable(table, report.samples);
    PrintTable(out, report.samples);
    WritePlot(prefix + ".svg", report.samples);
    out << "\ntable: " << prefix << ".txt, plot: " << prefix << ".svg\n";
    // A run without samples shows nothing, so it counts as not flat.
    bool allFlat = !report.samples.empty();
    for (const Figure& figure : Figures()) {
        const Verdict verdict = Judge(report.samples, figure);
        // A figure that the system cannot read does not fail the run.
        allFlat = (verdict.flat || !verdict.measured) && allFlat;
    }
    return allFlat;
}

}  // namespace soak
