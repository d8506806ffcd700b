// The soak's figures, taken every 100 cycles, and how they are judged: a
// figure is flat when the median of its last tenth is within 5 % of the median
// of its first tenth.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace soak {

struct Sample {
    unsigned cycle = 0;
    double identifyMicroseconds = 0;  // median of the identifications since the last sample
    // The same on the CPU clock of the unit's control thread, which identifies.
    double identifyCpuMicroseconds = 0;
    double heapBytes = 0;  // between cycles, nothing attached
    double handles = 0;    // while attached, after an identification
    double filesOpen = 0;  // likewise
    double logBytesPerIdentification = 0;
    double logFolderFiles = 0;
};

// The middle value (the upper one of an even count); 0 for none.
double Median(std::vector<double> values);

// A figure: its name, unit and how to read it from a sample. A figure with a
// bound is judged by it instead (the log folder keeps a number of files).
struct Figure {
    const char* name;
    const char* unit;
    double Sample::*field;
    double bound = 0;
};
const std::vector<Figure>& Figures();

struct Verdict {
    double first = 0;   // median of the first tenth
    double last = 0;    // median of the last tenth
    bool flat = false;  // or within its bound, for a bounded figure
    // False when every sample reads 0: the system gives no reading (Wine's
    // thread times advance in 10 ms steps; Windows has no /proc to count files).
    bool measured = true;
};
Verdict Judge(const std::vector<Sample>& samples, const Figure& figure);

// A table of every sample, then each figure's first and last tenth.
void PrintTable(std::ostream& out, const std::vector<Sample>& samples);

}  // namespace soak
