#include "demo_unit.h"

#include "result_names.h"
#include "sim/device_state.h"

namespace wbiohost::demo {

DemoUnit::DemoUnit(const qorhost::AdapterTables& tables, std::string deviceFile,
                   qorservice::UnitConfiguration configuration)
    : m_tables(tables),
      m_deviceFile(std::move(deviceFile)),
      m_configuration(std::move(configuration)) {}

DemoUnit::~DemoUnit() {
    Close();
}

bool DemoUnit::Open(std::vector<SlotAnswer>* calls, std::string* error) {
    Close();
    m_sensor = qorsim::OpenPersistentSensor(m_deviceFile, error);
    if (!m_sensor) {
        return false;
    }
    // Only the creation's calls are told; the recording stops with it.
    auto recording = std::make_shared<bool>(true);
    m_service = std::make_unique<qorservice::ServiceUnit>(
        m_tables, qorhost::UniqueHandle(m_sensor->Open()), m_configuration,
        [calls, recording](const char* slot, HRESULT result) {
            if (*recording && calls != nullptr) {
                calls->push_back({slot, result});
            }
        });
    const char* failedSlot = "";
    HRESULT hr = m_service->Create(&failedSlot);
    if (SUCCEEDED(hr)) {
        failedSlot = "opening a session";
        hr = m_service->OpenSession();
    }
    *recording = false;
    if (FAILED(hr)) {
        *error = std::string(failedSlot) + " failed: " + DescribeResult(hr);
        Close();
        return false;
    }
    return true;
}

void DemoUnit::Close() {
    if (m_service && m_service->Sessions() != 0) {
        m_service->CloseSession();
    }
    m_service.reset();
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
