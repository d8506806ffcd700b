// One fresh biometric unit for one run of a flow: a simulated chip seeded with
// templates, a database file seeded with records, and the three loaded
// adapters attached and activated on a new pipeline over that chip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "database_slot.h"
#include "host/biometric_unit.h"
#include "host/database_sequences.h"
#include "host/loaded_adapters.h"
#include "sim/simulated_sensor.h"

namespace storagesweep {

// 52-byte template-table entries that carry the enrolling host, or 35-byte
// entries, where every template counts as this host's.
enum class ChipKind { HostUuids, NoHostUuids };
const char* NameOf(ChipKind kind);

inline constexpr size_t kChipSlots = 10;
inline const qorsim::HostUuid kOtherHost = {0xEE, 0x01, 0x02, 0x03};

// A 28-byte account SID S-1-5-21-1-2-3-<rid>.
WINBIO_IDENTITY Sid(uint8_t rid);
// This host's template (or `host`'s) of `identity` on `subFactor`.
qorsim::TemplateSlot TemplateOf(const WINBIO_IDENTITY& identity, uint8_t subFactor,
                                const qorsim::HostUuid& host = qorsim::SimConfig{}.hostUuid);
// The record the storage adapter writes for an enrolled SID.
DatabaseSlot RecordOf(const WINBIO_IDENTITY& identity, uint8_t subFactor);

// What a flow starts from. Without `records` there is no database file.
struct UnitState {
    std::map<size_t, qorsim::TemplateSlot> chip;
    std::optional<std::map<size_t, DatabaseSlot>> records;
};

class SweepUnit {
  public:
    SweepUnit(const qorhost::LoadedAdapters& adapters, const std::filesystem::path& folder,
              ChipKind kind, const UnitState& state);
    ~SweepUnit();
    SweepUnit(const SweepUnit&) = delete;
    SweepUnit& operator=(const SweepUnit&) = delete;

    qorsim::SimulatedSensor& Sim() { return *m_sim; }
    qorhost::BiometricUnit& Unit() { return *m_unit; }
    const qorhost::DatabaseLocation& Database() const { return m_database; }
    const std::filesystem::path& DatabaseFile() const { return m_file; }
    // The adapters' Attach and Activate, S_OK when all went well.
    HRESULT Opened() const { return m_opened; }

    // The service's next use of the database: Activate, then OpenDatabase, and
    // when the file is missing CreateDatabase and OpenDatabase.
    HRESULT Reopen();

  private:
    std::filesystem::path m_file;
    qorhost::DatabaseLocation m_database;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    std::unique_ptr<qorhost::Pipeline> m_pipeline;
    std::unique_ptr<qorhost::BiometricUnit> m_unit;
    HRESULT m_opened = E_FAIL;
};

}  // namespace storagesweep
