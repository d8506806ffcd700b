// Small readers over the simulated chip and the database file for the record,
// query and database tests: which chip slots were deleted, which are in use,
// slots as plain bytes, and a scope that counts the file calls in a folder.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "database_slot.h"
#include "foundation/ioctl_codes.h"
#include "sim/simulated_sensor.h"
#include "winplat_host.h"

namespace storagetest {

// The slot byte of every IOCTL_VENDOR_DELETERECORD that reached the driver, in order.
inline std::vector<uint8_t> DeletedChipSlots(const qorsim::SimulatedSensor& sim) {
    std::vector<uint8_t> slots;
    for (const qorsim::JournalEntry& entry : sim.Journal()) {
        if (entry.code == IOCTL_VENDOR_DELETERECORD && entry.input.size() == 1) {
            slots.push_back(entry.input[0]);
        }
    }
    return slots;
}

inline std::vector<size_t> ChipSlotsInUse(const qorsim::SimulatedSensor& sim) {
    std::vector<size_t> used;
    const std::vector<qorsim::TemplateSlot> templates = sim.Templates();
    for (size_t i = 0; i < templates.size(); ++i) {
        if (templates[i].inUse) {
            used.push_back(i);
        }
    }
    return used;
}

// A host other than this one: this host's UUID with its last byte changed.
inline qorsim::HostUuid OtherHost() {
    qorsim::HostUuid host = qorsim::SimConfig{}.hostUuid;
    host[15] ^= 0x01;
    return host;
}

inline qorsim::SimConfig HostUuidChip() {
    qorsim::SimConfig config;
    config.hostUuidFlag = true;
    return config;
}

// A slot as its 124 bytes, so that a difference shows where it lies.
inline std::vector<uint8_t> SlotBytes(const DatabaseSlot& slot) {
    std::vector<uint8_t> bytes(sizeof(slot));
    std::memcpy(bytes.data(), &slot, sizeof(slot));
    return bytes;
}

inline std::vector<uint8_t> FreeSlotBytes() {
    return std::vector<uint8_t>(sizeof(DatabaseSlot), 0);
}

// Counts (and can fail) the platform's file calls on paths inside `folder`
// while it lives.
class FileCallScope {
  public:
    explicit FileCallScope(const std::filesystem::path& folder) {
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(folder.string().c_str());
    }
    ~FileCallScope() { WinplatClearFileFaults(); }
    FileCallScope(const FileCallScope&) = delete;
    FileCallScope& operator=(const FileCallScope&) = delete;

    ULONG Opens() const { return WinplatFileCallCount(WINPLAT_FILE_OPEN); }
};

}  // namespace storagetest
