// Whether the template database file and the chip's template table agree, by
// the storage adapter's own correspondence rule: every template this host
// enrolled on the chip has its record in the file, and every record in the file
// stands for a template of this host that the chip still holds. For the tests
// that fail the driver, the file or the process part way through a flow and
// then check that the next open left both sides in step.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/simulated_sensor.h"

namespace testsupport {

// Whose templates on the chip are this host's: with host UUIDs in the table,
// those carrying `hostUuid`; without them, every template in use.
struct ChipOwner {
    qorsim::HostUuid hostUuid = {};
    bool chipKeepsHostUuids = false;
};
// The owner the storage adapter sees on this simulated chip.
ChipOwner OwnerOf(const qorsim::SimulatedSensor& sim);

// Every disagreement between the database file at `databaseFile` and `chip`, one
// line each, naming the chip or file slot; empty when they agree. A missing file
// holds no records.
std::vector<std::string> DatabaseInconsistencies(const std::filesystem::path& databaseFile,
                                                 const std::vector<qorsim::TemplateSlot>& chip,
                                                 const ChipOwner& owner);
std::vector<std::string> DatabaseInconsistencies(const std::filesystem::path& databaseFile,
                                                 const qorsim::SimulatedSensor& sim);

// For EXPECT_TRUE / ASSERT_TRUE: success, or a failure listing every problem.
::testing::AssertionResult DatabaseConsistent(const std::filesystem::path& databaseFile,
                                              const std::vector<qorsim::TemplateSlot>& chip,
                                              const ChipOwner& owner);
::testing::AssertionResult DatabaseConsistent(const std::filesystem::path& databaseFile,
                                              const qorsim::SimulatedSensor& sim);

}  // namespace testsupport
