// The demo's biometric unit over the persistent device, run by the service
// model: built from the device's state file and its configuration, one session
// opened, and torn down again, so the story can build it anew as the next
// service start would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/pipeline.h"
#include "service/service_unit.h"
#include "sim/simulated_sensor.h"

namespace wbiohost::demo {

// A slot the service called and what it answered.
struct SlotAnswer {
    std::string slot;
    HRESULT result = S_OK;
};

class DemoUnit {
  public:
    DemoUnit(const qorhost::AdapterTables& tables, std::string deviceFile,
             qorservice::UnitConfiguration configuration);
    ~DemoUnit();
    DemoUnit(const DemoUnit&) = delete;
    DemoUnit& operator=(const DemoUnit&) = delete;

    // Loads the device from its file, builds the unit (the database opened or
    // created) and opens a session; `calls` gets the slots the service called.
    bool Open(std::vector<SlotAnswer>* calls, std::string* error);
    // The session closed and the unit torn down (the device's state stays in its file).
    void Close();

    qorsim::SimulatedSensor& Sensor() { return *m_sensor; }
    qorservice::ServiceUnit& Service() { return *m_service; }
    size_t ChipTemplates() const;

  private:
    qorhost::AdapterTables m_tables;
    std::string m_deviceFile;
    qorservice::UnitConfiguration m_configuration;
    std::unique_ptr<qorsim::SimulatedSensor> m_sensor;
    std::unique_ptr<qorservice::ServiceUnit> m_service;
};

}  // namespace wbiohost::demo
