/*
 * Compares a template database file with a chip's template table in both directions and returns
 * each mismatch as a line of text. The file is read into slots, and the chip's table is narrowed
 * to the templates that belong to the host. Each of those templates then needs a used record, and
 * each used record needs one of those templates. The DatabaseConsistent overloads turn the
 * resulting list into a gtest result, and the overloads taking a simulated sensor pass its table
 * and owner to the general ones.
 */
#include "database_consistency.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "database_slot.h"

namespace testsupport {

namespace {

std::vector<DatabaseSlot> ReadSlots(const std::filesystem::path& file,
                                    std::vector<std::string>& problems) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened counts as one without records and is no problem in itself; the
    // chip's host templates will then each be reported as unrecorded.
    if (!in) {
        return {};
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    // A partial slot at the end is reported, but the whole slots before it are still compared. If
    // a slot were 100 bytes, a file of 250 would give this problem and 2 slots.
    if (bytes.size() % kDatabaseSlotSize != 0) {
        problems.push_back("database file: " + std::to_string(bytes.size()) +
                           " bytes, not whole slots");
    }
    std::vector<DatabaseSlot> slots(bytes.size() / kDatabaseSlotSize);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!slots.empty()) {
        // The raw copy relies on DatabaseSlot having exactly the file's layout, with a size of
        // kDatabaseSlotSize.
        std::memcpy(slots.data(), bytes.data(), slots.size() * kDatabaseSlotSize);
    }
    return slots;
}

// The entry points into the slot's own arrays and copies neither, so the slot must outlive it. A
// null UUID stands for a chip that keeps none.
FwTemplateEntry EntryOf(const qorsim::TemplateSlot& slot, bool keepsHostUuids) {
    return FwTemplateEntry{slot.inUse, slot.kind, slot.subFactor, slot.identity.data(),
                           keepsHostUuids ? slot.hostUuid.data() : nullptr};
}

// Reads the first four identity bytes, so the pointer must cover at least those. The longest text,
// with both numbers at 255, is 46 characters and fits the buffer.
std::string Describe(uint8_t kind, uint8_t subFactor, const uint8_t* identity) {
    char text[64];
    std::snprintf(text, sizeof text, "kind %u, sub-factor %u, identity %02x%02x%02x%02x...", kind,
                  subFactor, identity[0], identity[1], identity[2], identity[3]);
    return text;
}

}  // namespace

ChipOwner OwnerOf(const qorsim::SimulatedSensor& sim) {
    return ChipOwner{sim.Config().hostUuid, sim.Config().hostUuidFlag};
}

std::vector<std::string> DatabaseInconsistencies(const std::filesystem::path& databaseFile,
                                                 const std::vector<qorsim::TemplateSlot>& chip,
                                                 const ChipOwner& owner) {
    std::vector<std::string> problems;
    const std::vector<DatabaseSlot> records = ReadSlots(databaseFile, problems);
    // Null under the same condition as the UUID in EntryOf, so both sides of BelongsToHost either
    // carry a UUID or lack one.
    const uint8_t* hostUuid = owner.chipKeepsHostUuids ? owner.hostUuid.data() : nullptr;

    std::vector<FwTemplateEntry> hostTemplates;
    // Runs parallel to hostTemplates and keeps the original chip index for the messages. If chip
    // slot 0 is another host's and slots 1 and 2 are this host's, it holds 1 and 2, and a problem
    // with the first template names chip slot 1.
    std::vector<size_t> hostTemplateSlots;
    for (size_t i = 0; i < chip.size(); ++i) {
        const FwTemplateEntry entry = EntryOf(chip[i], owner.chipKeepsHostUuids);
        if (BelongsToHost(entry, hostUuid)) {
            hostTemplates.push_back(entry);
            hostTemplateSlots.push_back(i);
        }
    }

    for (size_t t = 0; t < hostTemplates.size(); ++t) {
        bool recorded = false;
        for (const DatabaseSlot& record : records) {
            // Only used records can vouch for a template, so leftover contents in a free slot do
            // not hide a missing record.
            recorded = recorded || (IsUsed(record) && Corresponds(hostTemplates[t], record));
        }
        if (!recorded) {
            const FwTemplateEntry& entry = hostTemplates[t];
            problems.push_back("chip slot " + std::to_string(hostTemplateSlots[t]) + " (" +
                               Describe(entry.Kind, entry.SubFactor, entry.Identity) +
                               "): this host's template has no record in the database file");
        }
    }

    for (size_t j = 0; j < records.size(); ++j) {
        const DatabaseSlot& record = records[j];
        // The in-use byte can hold a value that is neither state. Such a slot is reported once
        // here and skipped, since its contents cannot be taken as a record.
        if (!IsUsed(record) && !IsFree(record)) {
            problems.push_back("database slot " + std::to_string(j) + ": in-use byte " +
                               std::to_string(record.InUse) + " is neither free nor used");
            continue;
        }
        if (!IsUsed(record)) {
            continue;
        }
        bool held = false;
        // The search covers only this host's templates, so a record that matches nothing but
        // another host's template is reported as well.
        for (const FwTemplateEntry& entry : hostTemplates) {
            held = held || Corresponds(entry, record);
        }
        if (!held) {
            problems.push_back(
                "database slot " + std::to_string(j) + " (" +
                Describe(record.IdentityType, record.SubFactor, record.IdentityValue) +
                "): a record whose template the chip no longer holds for this host");
        }
    }
    return problems;
}

std::vector<std::string> DatabaseInconsistencies(const std::filesystem::path& databaseFile,
                                                 const qorsim::SimulatedSensor& sim) {
    // The table and the owner are read from the simulator separately, so it should not change
    // between the two calls. The returned strings hold no pointers into either.
    return DatabaseInconsistencies(databaseFile, sim.Templates(), OwnerOf(sim));
}

::testing::AssertionResult DatabaseConsistent(const std::filesystem::path& databaseFile,
                                              const std::vector<qorsim::TemplateSlot>& chip,
                                              const ChipOwner& owner) {
    const std::vector<std::string> problems = DatabaseInconsistencies(databaseFile, chip, owner);
    if (problems.empty()) {
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the database file " << databaseFile << " and the chip disagree:";
    for (const std::string& problem : problems) {
        // Each problem goes on its own indented line, so a single failed assertion shows the
        // complete list.
        failure << "\n  " << problem;
    }
    return failure;
}

::testing::AssertionResult DatabaseConsistent(const std::filesystem::path& databaseFile,
                                              const qorsim::SimulatedSensor& sim) {
    return DatabaseConsistent(databaseFile, sim.Templates(), OwnerOf(sim));
}

}  // namespace testsupport
