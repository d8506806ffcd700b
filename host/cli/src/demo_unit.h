// The demo's biometric unit over the persistent device: opened from the
// device's state file, attached, and closed again, so the story can reopen it
// as the next command would.
#pragma once

#include <memory>
#include <string>

#include "host/biometric_unit.h"
#include "host/database_sequences.h"
#include "host/pipeline.h"
#include "sim/simulated_sensor.h"

namespace wbiohost::demo {

class DemoUnit {
  public:
    DemoUnit(const qorhost::AdapterTables& tables, std::string deviceFile);
    ~DemoUnit();
    DemoUnit(const DemoUnit&) = delete;
    DemoUnit& operator=(const DemoUnit&) = delete;

    // Loads the device from its file and attaches and activates the adapters.
    bool Open(std::string* error);
    // Detaches the adapters and lets the device go (its state stays in the file).
    void Close();

    qorsim::SimulatedSensor& Sensor() { return *m_sensor; }
    qorhost::BiometricUnit& Unit() { return *m_unit; }
    size_t ChipTemplates() const;

  private:
    qorhost::AdapterTables m_tables;
    std::string m_deviceFile;
    std::unique_ptr<qorsim::SimulatedSensor> m_sensor;
    std::unique_ptr<qorhost::Pipeline> m_pipeline;
    std::unique_ptr<qorhost::BiometricUnit> m_unit;
};

}  // namespace wbiohost::demo
