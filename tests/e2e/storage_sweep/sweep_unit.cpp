/*
 * Builds the starting point of one sweep run and the service unit that works on it. The
 * constructor writes the database file and seeds the simulated chip. Create puts a fresh unit over
 * both, and Start adds a client's session. Templates and records are both made from a SID and a
 * sub-factor, so a matching pair describes the same enrollment. Chip and file outlive each unit,
 * so a second Start meets whatever the previous unit left. The unit reports its slot calls through
 * a callback that appends them under a mutex, and Calls hands out a copy.
 */
#include "sweep_unit.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_identities.h"

namespace storagesweep {

namespace fs = std::filesystem;

const char* NameOf(ChipKind kind) {
    return kind == ChipKind::HostUuids ? "host UUIDs" : "no host UUIDs";
}

WINBIO_IDENTITY Sid(uint8_t rid) {
    return testsupport::AccountSid(rid);
}

uint32_t FingerOf(const WINBIO_IDENTITY& identity, uint8_t subFactor) {
    // Byte 24 of the 28-byte SID is the low byte of its last sub-authority, the rid: 8 header
    // bytes and four 4-byte sub-authorities precede it. Rid 0xA1 on sub-factor 2 gives finger
    // 0xA102, so different rids or sub-factors never share a finger.
    return 0x100u * identity.Value.AccountSid.Data[24] + subFactor;
}

qorsim::TemplateSlot TemplateOf(const WINBIO_IDENTITY& identity, uint8_t subFactor,
                                const qorsim::HostUuid& host) {
    qorsim::TemplateSlot slot;
    slot.inUse = true;
    slot.kind = kIdentityKindSid;
    slot.subFactor = subFactor;
    std::memcpy(slot.identity.data(), identity.Value.AccountSid.Data,
                identity.Value.AccountSid.Size);
    slot.hostUuid = host;
    slot.finger = FingerOf(identity, subFactor);
    return slot;
}

DatabaseSlot RecordOf(const WINBIO_IDENTITY& identity, uint8_t subFactor) {
    // Zeroed first, so the bytes behind the SID are defined when the slot is written to the file
    // raw.
    DatabaseSlot slot{};
    slot.InUse = kSlotUsed;
    slot.IdentityType = kIdentityKindSid;
    slot.SubFactor = subFactor;
    slot.IdentitySize = static_cast<uint8_t>(identity.Value.AccountSid.Size);
    std::memcpy(slot.IdentityValue, identity.Value.AccountSid.Data, slot.IdentitySize);
    slot.AccountSidSize = slot.IdentitySize;
    std::memcpy(slot.AccountSid, identity.Value.AccountSid.Data, slot.AccountSidSize);
    return slot;
}

SweepUnit::SweepUnit(const qorhost::LoadedAdapters& adapters, const fs::path& folder, ChipKind kind,
                     const UnitState& state)
    : m_tables(adapters.Tables()), m_file(folder / "sweep.db") {
    const std::string path = m_file.string();
    m_configuration = qorservice::PackageConfiguration(std::wstring(path.begin(), path.end()));
    m_configuration.databaseId = {0x5eed0001, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

    std::error_code ignored;
    // Runs in one folder share this file name, so a predecessor's file has to go even when no
    // records are given.
    fs::remove(m_file, ignored);
    if (state.records) {
        // The file holds ten slots however few are seeded; at() throws for a slot beyond 9.
        std::vector<DatabaseSlot> slots(kChipSlots);
        for (const auto& [at, record] : *state.records) {
            slots.at(at) = record;
        }
        std::ofstream out(m_file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(slots.data()),
                  static_cast<std::streamsize>(slots.size() * sizeof(DatabaseSlot)));
    }

    qorsim::SimConfig config;
    config.slotCount = kChipSlots;
    config.hostUuidFlag = kind == ChipKind::HostUuids;
    config.enrollCount = 3;  // two samples per enrollment keep the commit's runs short
    m_sim = std::make_unique<qorsim::SimulatedSensor>(config);
    for (const auto& [at, entry] : state.chip) {
        m_sim->SeedTemplate(at, entry);
    }
}

SweepUnit::~SweepUnit() {
    m_unit.reset();  // the teardown, while the chip is there
    m_sim.reset();
}

HRESULT SweepUnit::Create() {
    // The old unit goes before the list is cleared, so calls it reports on its way down are not
    // counted for the new one.
    m_unit.reset();
    m_failedSlot = "";
    {
        std::lock_guard lock(m_callsMutex);
        m_calls.clear();
    }
    m_unit = std::make_unique<qorservice::ServiceUnit>(
        m_tables, qorhost::UniqueHandle(m_sim->Open()), m_configuration,
        [this](const char* slot, HRESULT result) {
            // The journal is read before the lock is taken, so the mutex is not held during a call
            // into the chip.
            const size_t requests = m_sim->Journal().size();
            std::lock_guard lock(m_callsMutex);
            m_calls.push_back({slot, result, requests});
        });
    return m_unit->Create(&m_failedSlot);
}

std::vector<SlotCall> SweepUnit::Calls() const {
    std::lock_guard lock(m_callsMutex);
    return m_calls;
}

HRESULT SweepUnit::Start() {
    HRESULT hr = Create();
    if (SUCCEEDED(hr) && FAILED(hr = m_unit->OpenSession())) {
        m_failedSlot = "the first session's Activate";
    }
    return hr;
}

}  // namespace storagesweep
