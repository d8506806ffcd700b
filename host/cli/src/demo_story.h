// The demo story of wbiohost: a simulated sensor with two templates another
// host enrolled seeded on the chip, the three adapters loaded from their files,
// and the service's sequences: the capture-to-identification cycle for a known
// finger, an unknown finger, a bad capture and an authenticated identification;
// then this host's database created, a new finger enrolled, identified and
// deleted again.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "win32.h"

namespace wbiohost {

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
};

DemoReport RunDemo(const DemoOptions& options);
void PrintReport(const DemoReport& report, std::ostream& out);

}  // namespace wbiohost
