/*
 * Finds what disappeared from the chip and the database file by comparing two snapshots, one taken
 * before an operation and one after. The caller takes both with TakeSnapshot, passes them to
 * RemovedBetween in that order, and hands the list to ReportRemovals. Nothing here changes the
 * chip or the file.
 */
#include "reconciliation.h"

#include "chip_slot_text.h"
#include "command_support.h"

namespace wbiohost {

// A file that cannot be dumped counts as having no records. Records read before the failure are
// dropped, and so is the error text.
SidesSnapshot TakeSnapshot(const qorsim::SimulatedSensor& sensor, const std::string& databaseFile) {
    SidesSnapshot snapshot;
    snapshot.chip = sensor.Templates();
    std::string ignored;
    if (!DumpDatabase(databaseFile, &snapshot.records, &ignored)) {
        snapshot.records.clear();
    }
    return snapshot;
}

// Slots are compared by position. A chip slot that now holds a different template counts as
// removed, since the old one is gone; additions are not reported.
std::vector<Removal> RemovedBetween(const SidesSnapshot& before, const SidesSnapshot& after) {
    std::vector<Removal> removals;
    for (size_t n = 0; n < before.chip.size(); ++n) {
        const qorsim::TemplateSlot& was = before.chip[n];
        if (was.inUse && (n >= after.chip.size() || !(after.chip[n] == was))) {
            removals.push_back(
                {"chip", n, ChipIdentityText(was), ChipIdentityObject(was), was.subFactor});
        }
    }
    for (const DumpedSlot& was : before.records) {
        if (was.inUse != 1) {
            continue;
        }
        // Uses the slot number as an index, so the dump has to list its slots in number order from
        // 0. Only identity and finger are compared; other changes to a record do not count.
        const bool kept = was.number < after.records.size() &&
                          after.records[was.number].inUse == 1 &&
                          after.records[was.number].identity == was.identity &&
                          after.records[was.number].subFactor == was.subFactor;
        if (!kept) {
            removals.push_back(
                {"database", was.number, was.identity, was.identityObject, was.subFactor});
        }
    }
    return removals;
}

void ReportRemovals(Reporter& reporter, const std::vector<Removal>& removals) {
    for (const Removal& removal : removals) {
        const std::string where = removal.side == "chip" ? "chip template" : "database record";
        reporter.Item("reconciled",
                      "reconciled: removed the " + where + " in slot " +
                          std::to_string(removal.slot) + ": " + removal.identity + ", " +
                          FingerName(static_cast<WINBIO_BIOMETRIC_SUBTYPE>(removal.finger)) + " (" +
                          std::to_string(removal.finger) + ")",
                      {{"side", removal.side},
                       {"slot", removal.slot},
                       {"identity", removal.identityObject},
                       {"finger", removal.finger}});
    }
}

}  // namespace wbiohost
