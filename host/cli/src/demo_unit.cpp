/*
 * Owns the simulated sensor, the adapter pipeline and the biometric unit, built in that order over
 * one device file. Open closes what was there first, so it can be called again to reload the
 * device, and a failure on the way leaves everything closed with the reason in `error`.
 */
#include "demo_unit.h"

#include "result_names.h"
#include "sim/device_state.h"

namespace wbiohost::demo {

DemoUnit::DemoUnit(const qorhost::AdapterTables& tables, std::string deviceFile)
    : m_tables(tables), m_deviceFile(std::move(deviceFile)) {}

DemoUnit::~DemoUnit() {
    Close();
}

bool DemoUnit::Open(std::string* error) {
    Close();
    m_sensor = qorsim::OpenPersistentSensor(m_deviceFile, error);
    if (!m_sensor) {
        return false;
    }
    m_pipeline =
        std::make_unique<qorhost::Pipeline>(qorhost::UniqueHandle(m_sensor->Open()), m_tables);
    m_unit = std::make_unique<qorhost::BiometricUnit>(*m_pipeline);
    const char* failedSlot = "";
    if (const HRESULT hr = m_unit->Open(&failedSlot); FAILED(hr)) {
        *error = std::string(failedSlot) + " failed: " + DescribeResult(hr);
        Close();
        return false;
    }
    return true;
}

void DemoUnit::Close() {
    // The reverse of the order in Open: the unit is built on the pipeline, which holds a handle
    // obtained from the sensor.
    m_unit.reset();
    m_pipeline.reset();
    m_sensor.reset();
}

size_t DemoUnit::ChipTemplates() const {
    size_t used = 0;
    // A closed unit reports 0 templates.
    if (m_sensor) {
        for (const qorsim::TemplateSlot& slot : m_sensor->Templates()) {
            used += slot.inUse ? 1 : 0;
        }
    }
    return used;
}

}  // namespace wbiohost::demo
