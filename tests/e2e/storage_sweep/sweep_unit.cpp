#include "sweep_unit.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "account_sid.h"

namespace storagesweep {

namespace fs = std::filesystem;

const char* NameOf(ChipKind kind) {
    return kind == ChipKind::HostUuids ? "host UUIDs" : "no host UUIDs";
}

WINBIO_IDENTITY Sid(uint8_t rid) {
    return testsupport::AccountSid(rid);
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
    slot.finger = 0x100u * identity.Value.AccountSid.Data[24] + subFactor;
    return slot;
}

DatabaseSlot RecordOf(const WINBIO_IDENTITY& identity, uint8_t subFactor) {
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
    : m_file(folder / "sweep.db") {
    const std::string path = m_file.string();
    m_database.path.assign(path.begin(), path.end());
    m_database.id = {0x5eed0001, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

    std::error_code ignored;
    fs::remove(m_file, ignored);
    if (state.records) {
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
    m_sim = std::make_unique<qorsim::SimulatedSensor>(config);
    for (const auto& [at, entry] : state.chip) {
        m_sim->SeedTemplate(at, entry);
    }
    m_pipeline = std::make_unique<qorhost::Pipeline>(qorhost::UniqueHandle(m_sim->Open()),
                                                     adapters.Tables());
    m_unit = std::make_unique<qorhost::BiometricUnit>(*m_pipeline);
    const char* failedSlot = "";
    m_opened = m_unit->Open(&failedSlot);
}

SweepUnit::~SweepUnit() {
    m_unit.reset();
    m_pipeline.reset();
    m_sim.reset();
}

HRESULT SweepUnit::Reopen() {
    const char* failedSlot = "";
    HRESULT hr = m_unit->Activate(&failedSlot);
    if (FAILED(hr)) {
        return hr;
    }
    hr = qorhost::OpenDatabase(*m_unit, m_database);
    if (hr == WINBIO_E_DATABASE_CANT_FIND) {
        hr = qorhost::CreateDatabase(*m_unit, m_database);
        if (SUCCEEDED(hr)) {
            hr = qorhost::OpenDatabase(*m_unit, m_database);
        }
    }
    return hr;
}

}  // namespace storagesweep
