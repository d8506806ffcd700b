// The demo story of wbiohost, over a fresh persistent device in a temporary
// folder and the three adapters loaded from their files, run by the service
// model as the biometric service runs a unit: the device created, the unit
// built (its missing database created) and a session opened, two users' fingers enrolled (one of
// them with an authenticated enrollment), identification and verification of known and unknown
// fingers, a duplicate enrollment refused, a bad capture retried, an authenticated identification
// checked against the device key, a record deleted, the unit reopened after the chip and the
// database file went apart (and reconciled), and the database erased, while a template another host
// enrolled stays on the chip throughout.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "win32.h"

namespace wbiohost {

class Reporter;

struct DemoOptions {
    std::string libraryFolder;  // where the three adapter libraries are
};

// One operation of a step and what it answered.
struct DemoResult {
    std::string operation;
    HRESULT result = S_OK;
    std::string detail;  // identity, reject detail ... (may be empty)
};

struct DemoStep {
    std::string title;
    std::vector<DemoResult> results;
    bool asExpected = false;
    std::string verdict;  // what the step shows, or what went wrong
};

struct DemoReport {
    std::string setupError;         // loading or attaching failed: no step ran
    std::vector<std::string> chip;  // the seeded templates, one line each
    std::vector<DemoStep> steps;

    bool AsExpected() const;
    size_t StepsAsExpected() const;
};

DemoReport RunDemo(const DemoOptions& options);
void PrintReport(const DemoReport& report, std::ostream& out);
// One JSON object per operation, per step verdict and for the summary.
void PrintReportJson(const DemoReport& report, Reporter& reporter);

}  // namespace wbiohost
