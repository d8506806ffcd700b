#include "service_lane.h"

#include <string>

namespace concurrency {

ServiceLane::ServiceLane(const qorhost::AdapterTables& tables,
                         const std::vector<EnrolledFinger>& fingers,
                         const std::filesystem::path& databaseFile)
    : m_sim(std::make_unique<qorsim::SimulatedSensor>()) {
    const std::string path = databaseFile.string();
    const DWORD creator = GetCurrentThreadId();
    m_unit = std::make_unique<qorservice::ServiceUnit>(
        tables, qorhost::UniqueHandle(m_sim->Open()),
        qorservice::PackageConfiguration(std::wstring(path.begin(), path.end())),
        [this, creator](const char*, HRESULT) {
            // Every slot call but the creation's runs on the control thread.
            if (GetCurrentThreadId() != creator) {
                m_controlThreadId.store(GetCurrentThreadId());
            }
        });
    if (m_opened = m_unit->Create(&m_failedSlot); FAILED(m_opened)) {
        return;
    }
    // After the creation, whose new database clears this host's templates
    // from the chip: the chip identifies them without a record.
    SeedFingers(*m_sim, fingers);
    if (m_opened = m_unit->OpenSession(); FAILED(m_opened)) {
        m_failedSlot = "the first session's Activate";
    }
}

ServiceLane::~ServiceLane() {
    // The teardown closes the device handle, then the chip stops.
    m_unit.reset();
    m_sim.reset();
}

}  // namespace concurrency
