/*
 * Builds one test unit from two halves: templates go onto a simulated sensor first, then the
 * adapters are opened on a pipeline over a handle from that sensor. The constructor returns no
 * error, so it keeps the result of the open for the caller to ask for. MakeFinger and IdentifiedAs
 * rely on the same 28-byte SID form.
 */
#include "simulated_unit.h"

#include <cstring>

namespace concurrency {

namespace {
constexpr ULONG kSidSize = 28;
}  // namespace

qorsim::IdentityValue SidValue(uint32_t rid) {
    qorsim::IdentityValue value = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 0,
                                   0, 0, 2, 0, 0, 0, 3, 0, 0,  0, 0, 0, 0, 0};
    // The fifth sub-authority starts at 8 + 4 * 4 = 24 and ends the SID at 28. A rid of 500
    // (0x1F4) puts F4 01 00 00 there on a little-endian machine.
    std::memcpy(value.data() + 24, &rid, sizeof rid);
    return value;
}

EnrolledFinger MakeFinger(uint32_t signature, WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t rid) {
    return {signature, subFactor, SidValue(rid)};
}

qorhost::LoadError LoadSensorAndEngine(qorhost::LoadedAdapters* out) {
    qorhost::AdapterPaths paths = qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER);
    paths.storage.clear();
    return qorhost::LoadAdapters(paths, out);
}

void SeedFingers(qorsim::SimulatedSensor& sim, const std::vector<EnrolledFinger>& fingers) {
    for (size_t slot = 0; slot < fingers.size(); ++slot) {
        qorsim::TemplateSlot entry;
        entry.inUse = true;
        entry.hostUuid = sim.Config().hostUuid;
        entry.kind = 0;  // SID
        entry.subFactor = fingers[slot].subFactor;
        entry.identity = fingers[slot].identity;
        entry.finger = fingers[slot].signature;
        sim.SeedTemplate(slot, entry);
    }
}

SimulatedUnit::SimulatedUnit(const qorhost::AdapterTables& tables,
                             const std::vector<EnrolledFinger>& fingers)
    : m_sim(std::make_unique<qorsim::SimulatedSensor>()) {
    // Seeded before the pipeline opens, so the adapters find the templates already on the chip.
    SeedFingers(*m_sim, fingers);
    m_pipeline =
        std::make_unique<qorhost::AttachedPipeline>(qorhost::UniqueHandle(m_sim->Open()), tables);
    m_opened = m_pipeline->Open(&m_failedSlot);
}

SimulatedUnit::~SimulatedUnit() {
    // Detach, then close the device handle, then stop the chip.
    m_pipeline.reset();
    m_sim.reset();
}

bool IdentifiedAs(HRESULT result, const WINBIO_IDENTITY& identity,
                  WINBIO_BIOMETRIC_SUBTYPE subFactor, const EnrolledFinger& finger) {
    // The size is checked before the bytes, so a SID of another length is refused without
    // comparing its data.
    return result == S_OK && identity.Type == static_cast<ULONG>(WINBIO_ID_TYPE_SID) &&
           identity.Value.AccountSid.Size == kSidSize &&
           std::memcmp(identity.Value.AccountSid.Data, finger.identity.data(), kSidSize) == 0 &&
           subFactor == finger.subFactor;
}

}  // namespace concurrency
