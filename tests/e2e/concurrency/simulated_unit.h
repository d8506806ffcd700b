// The loaded sensor and engine libraries attached and activated, in the
// service's order, on a pipeline over a simulated chip of its own that holds a
// template of each given finger, for tests that call the slots themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/attached_pipeline.h"
#include "host/loaded_adapters.h"
#include "sim/simulated_sensor.h"

namespace concurrency {

// A finger the chip knows: the signature the simulated matcher compares and
// the SID identity stored with its template.
struct EnrolledFinger {
    uint32_t signature = 0;
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    qorsim::IdentityValue identity = {};
};

// S-1-5-21-1-2-3-<rid>: 28 bytes, then zeros.
qorsim::IdentityValue SidValue(uint32_t rid);
EnrolledFinger MakeFinger(uint32_t signature, WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t rid);

// Loads the sensor and engine libraries of the build into `out` (no storage:
// identification needs none); they are unloaded when `out` goes.
qorhost::LoadError LoadSensorAndEngine(qorhost::LoadedAdapters* out);

// One template per finger on `sim`, in slots from 0, as this host's.
void SeedFingers(qorsim::SimulatedSensor& sim, const std::vector<EnrolledFinger>& fingers);

class SimulatedUnit {
  public:
    // Seeds one template per finger (slots in order), attaches, initialises and activates.
    // Opened() tells whether that worked.
    SimulatedUnit(const qorhost::AdapterTables& tables, const std::vector<EnrolledFinger>& fingers);
    ~SimulatedUnit();
    SimulatedUnit(const SimulatedUnit&) = delete;
    SimulatedUnit& operator=(const SimulatedUnit&) = delete;

    HRESULT Opened() const { return m_opened; }
    const char* FailedSlot() const { return m_failedSlot; }

    qorsim::SimulatedSensor& Sim() { return *m_sim; }
    WINBIO_PIPELINE* Pipeline() { return m_pipeline->Get(); }
    const WINBIO_SENSOR_INTERFACE& Sensor() { return *m_pipeline->Get()->SensorInterface; }

  private:
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    std::unique_ptr<qorhost::AttachedPipeline> m_pipeline;
    HRESULT m_opened = E_FAIL;
    const char* m_failedSlot = "";
};

// True when an identification named `finger`: its SID and its sub-factor.
bool IdentifiedAs(HRESULT result, const WINBIO_IDENTITY& identity,
                  WINBIO_BIOMETRIC_SUBTYPE subFactor, const EnrolledFinger& finger);
// The same for the outcome of the service model's identify.
template <typename Outcome>
bool IdentifiedAs(const Outcome& outcome, const EnrolledFinger& finger) {
    return IdentifiedAs(outcome.result, outcome.identity, outcome.subFactor, finger);
}

}  // namespace concurrency
