// The demo story of wbiohost: a simulated sensor with two templates seeded on
// the chip, the sensor and engine adapters loaded from their files, and the
// service's capture-to-identification cycle run for a known finger, an unknown
// finger, a bad capture and an authenticated identification.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "win32.h"

namespace wbiohost {

struct DemoOptions {
    std::string libraryFolder;  // where QorSensorAdapter.so and QorEngineAdapter.so are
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
