// One run of a flow: a simulated chip seeded with templates and a database
// file seeded with records, before any unit exists; then the service's units
// of the three loaded adapters over that chip and file, each created as the
// service creates one at a start or a device's arrival.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database_slot.h"
#include "host/loaded_adapters.h"
#include "service/service_unit.h"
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
// The finger whose template TemplateOf(identity, subFactor) holds.
uint32_t FingerOf(const WINBIO_IDENTITY& identity, uint8_t subFactor);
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

// A slot call of the service's unit, with the driver requests the chip had
// seen (since the journal's last clear) when it returned.
struct SlotCall {
    std::string slot;
    HRESULT result = S_OK;
    size_t requests = 0;
};

class SweepUnit {
  public:
    SweepUnit(const qorhost::LoadedAdapters& adapters, const std::filesystem::path& folder,
              ChipKind kind, const UnitState& state);
    ~SweepUnit();
    SweepUnit(const SweepUnit&) = delete;
    SweepUnit& operator=(const SweepUnit&) = delete;

    qorsim::SimulatedSensor& Sim() { return *m_sim; }
    // The unit of the last Create; there is none before.
    qorservice::ServiceUnit& Unit() { return *m_unit; }
    const std::filesystem::path& DatabaseFile() const { return m_file; }
    // The slot that failed the last creation or session.
    const char* FailedSlot() const { return m_failedSlot; }
    // The slot calls of the unit there is, in order.
    std::vector<SlotCall> Calls() const;

    // The unit there is torn down, and a new one over a new device handle of
    // the chip is created: Attach, PipelineInit with the database opened (or
    // created when there is no file), SetMode. Create's result.
    HRESULT Create();
    // Create, then a client's session opened (storage, engine and sensor activated).
    HRESULT Start();
    // The service's next use of the database after a restart or a sleep and
    // wake: the unit torn down and a new one started over the same chip and file.
    HRESULT Reopen() { return Start(); }

  private:
    qorhost::AdapterTables m_tables;
    std::filesystem::path m_file;
    qorservice::UnitConfiguration m_configuration;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    std::unique_ptr<qorservice::ServiceUnit> m_unit;
    const char* m_failedSlot = "";
    mutable std::mutex m_callsMutex;  // the control thread records too
    std::vector<SlotCall> m_calls;
};

}  // namespace storagesweep
