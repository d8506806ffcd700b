// A year of a laptop's sleep and wake cycles in one service process, on the
// simulated sensor, as the service runs it: every cycle makes the unit (Attach,
// PipelineInit, the database opened), opens a session, identifies the enrolled
// finger a few times and verifies it, passes a sleep and a wake, closes the
// session and tears the unit down. Every 100
// cycles a visitor's finger is enrolled and deleted, and every `reloadEvery`
// cycles the three libraries are unloaded and loaded again, as the service may
// do. Every 100 cycles it notes what the process holds.
//
// The same run serves the Google Benchmark program on Linux and the plain
// program that runs it over the Windows DLLs (no benchmark library is built
// for Windows here).
#pragma once

#include <string>
#include <vector>

#include "soak_samples.h"

namespace soak {

struct YearPlan {
    unsigned cycles = 5000;
    unsigned reloadEvery = 25;  // 0: never
    std::string libraryFolder;  // where the three adapter libraries are
    std::string databasePath;   // the unit's template database (created anew)
    std::string logFolder;      // where the adapters write their log files
};

struct YearReport {
    std::vector<Sample> samples;
    unsigned reloads = 0;
    std::string failure;  // empty when every cycle ran
};

YearReport RunYear(const YearPlan& plan);

// Prints the table to `out`, writes it to PREFIX.txt and the plot to
// PREFIX.svg; true when every figure is flat (or within its bound).
bool ReportYear(const YearReport& report, const std::string& prefix, std::ostream& out);

}  // namespace soak
