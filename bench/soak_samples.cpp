/*
 * Holds the list of measured figures and decides from the samples whether each one stayed level
 * over the run. Judge compares the medians of the two ends, or checks a bounded figure sample by
 * sample; Label turns the verdict into words for PrintTable. A new entry in Figures() is judged
 * and summarised without further code, but the per-sample table has its columns written out by
 * hand.
 */
#include "soak_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/log_retention.h"

namespace soak {

namespace {

constexpr double kFlatTolerance = 0.05;

// 50 samples give 5 values, fewer than 20 give one, and none give an empty list, whose median is
// 0. With `last` the values come in reverse order, which does not matter because Median sorts
// them.
std::vector<double> Tenth(const std::vector<Sample>& samples, const Figure& figure, bool last) {
    const size_t count = std::max<size_t>(1, samples.size() / 10);
    std::vector<double> values;
    for (size_t i = 0; i < count && i < samples.size(); ++i) {
        const Sample& sample = last ? samples[samples.size() - 1 - i] : samples[i];
        values.push_back(sample.*figure.field);
    }
    return values;
}

const char* Label(const Figure& figure, const Verdict& verdict) {
    // Asked first, because an unbounded figure that reads 0 throughout would otherwise pass as
    // flat.
    if (!verdict.measured) {
        return "not measured here";
    }
    if (figure.bound > 0) {
        return verdict.flat ? "bounded" : "OVER ITS BOUND";
    }
    if (verdict.flat) {
        return "flat";
    }
    return verdict.last > verdict.first ? "GROWS" : "falls";
}

}  // namespace

// Taken by value because sorting reorders it.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const std::vector<Figure>& Figures() {
    static const std::vector<Figure> figures = {
        {"identification time", "us", &Sample::identifyMicroseconds},
        {"identification CPU time", "us", &Sample::identifyCpuMicroseconds},
        {"heap in use", "bytes", &Sample::heapBytes},
        {"handles open", "", &Sample::handles},
        {"files open", "", &Sample::filesOpen},
        {"log bytes per identification", "bytes", &Sample::logBytesPerIdentification},
        {"files in the log folder", "", &Sample::logFolderFiles, 3.0 * kLogFilesKept},
    };
    return figures;
}

Verdict Judge(const std::vector<Sample>& samples, const Figure& figure) {
    Verdict verdict;
    verdict.first = Median(Tenth(samples, figure, false));
    verdict.last = Median(Tenth(samples, figure, true));
    verdict.measured = std::any_of(samples.begin(), samples.end(),
                                   [&](const Sample& sample) { return sample.*figure.field != 0; });
    if (figure.bound > 0) {
        // One sample over the bound is enough to fail; the two medians play no part here.
        verdict.flat = std::all_of(samples.begin(), samples.end(), [&](const Sample& sample) {
            return sample.*figure.field <= figure.bound;
        });
    } else {
        // The tolerance is relative to the first median and works in both directions: from 200, a
        // last median of 209 is flat, while 211 or 189 is not. From 0, only 0 is flat.
        verdict.flat = std::fabs(verdict.last - verdict.first) <= kFlatTolerance * verdict.first;
    }
    return verdict;
}

void PrintTable(std::ostream& out, const std::vector<Sample>& samples) {
    char line[256];
    snprintf(line, sizeof line, "%7s %12s %12s %12s %8s %6s %12s %10s\n", "cycle", "identify_us",
             "ident_cpu_us", "heap_bytes", "handles", "files", "log_B/ident", "log_files");
    out << line;
    for (const Sample& s : samples) {
        // The widths match the header's above, so change both together.
        snprintf(line, sizeof line, "%7u %12.1f %12.1f %12.0f %8.0f %6.0f %12.0f %10.0f\n", s.cycle,
                 s.identifyMicroseconds, s.identifyCpuMicroseconds, s.heapBytes, s.handles,
                 s.filesOpen, s.logBytesPerIdentification, s.logFolderFiles);
        out << line;
    }
    out << "\nfirst tenth against last tenth (medians; flat within 5 %):\n";
    for (const Figure& figure : Figures()) {
        const Verdict verdict = Judge(samples, figure);
        snprintf(line, sizeof line, "  %-30s %12.1f %12.1f  %s\n", figure.name, verdict.first,
                 verdict.last, Label(figure, verdict));
        out << line;
    }
}

}  // namespace soak
