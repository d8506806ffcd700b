// What opening (or creating) the template database removed to bring the file
// and the chip back together: chip templates of this host with no record, and
// records with no template, or everything of a damaged or foreign file. The
// adapters do it silently, as the service expects; wbiohost compares the chip
// and the file before and after and says what went, on each side.
#pragma once

#include <string>
#include <vector>

#include "database_dump.h"
#include "reporter.h"
#include "sim/simulated_sensor.h"

namespace wbiohost {

struct SidesSnapshot {
    std::vector<qorsim::TemplateSlot> chip;
    std::vector<DumpedSlot> records;  // empty when the file is missing or unreadable
};

SidesSnapshot TakeSnapshot(const qorsim::SimulatedSensor& sensor, const std::string& databaseFile);

struct Removal {
    std::string side;  // "chip" or "database"
    size_t slot = 0;
    std::string identity;                   // for a person
    nlohmann::ordered_json identityObject;  // for a script
    unsigned finger = 0;
};

// Each chip template and each record in use before that is gone after.
std::vector<Removal> RemovedBetween(const SidesSnapshot& before, const SidesSnapshot& after);

// A line (or JSON object, item "reconciled") per removal.
void ReportRemovals(Reporter& reporter, const std::vector<Removal>& removals);

}  // namespace wbiohost
