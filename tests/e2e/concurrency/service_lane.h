// One service unit over the three loaded libraries, a simulated chip of its
// own and a template database of its own: created (the database made), the
// chip given a template of each finger, and opened by a client's session.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "service/service_unit.h"
#include "simulated_unit.h"

namespace concurrency {

class ServiceLane {
  public:
    // The database is made at `databaseFile`. Opened() tells whether the
    // creation and the session worked.
    ServiceLane(const qorhost::AdapterTables& tables, const std::vector<EnrolledFinger>& fingers,
                const std::filesystem::path& databaseFile);
    ~ServiceLane();
    ServiceLane(const ServiceLane&) = delete;
    ServiceLane& operator=(const ServiceLane&) = delete;

    HRESULT Opened() const { return m_opened; }
    const char* FailedSlot() const { return m_failedSlot; }

    qorsim::SimulatedSensor& Sim() { return *m_sim; }
    qorservice::ServiceUnit& Unit() { return *m_unit; }
    // The thread id of the unit's control thread, where its client operations
    // (and their log lines) run.
    DWORD ControlThreadId() const { return m_controlThreadId.load(); }

  private:
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    std::unique_ptr<qorservice::ServiceUnit> m_unit;
    std::atomic<DWORD> m_controlThreadId{0};
    HRESULT m_opened = E_FAIL;
    const char* m_failedSlot = "";
};

}  // namespace concurrency
