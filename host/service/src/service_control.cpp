// ControlUnit and ControlUnitPrivileged on the component a client chooses,
// and the sensor's status and reset. The documentation names only the slot:
// no context is cleared before, since a control request belongs to no
// workflow and must not end one.
#include <algorithm>

#include "service_operation.h"

namespace qorservice {

namespace {

constexpr size_t kReceiveRoom = 1 << 16;  // a client's receive buffer

PIBIO_CONTROL_UNIT_FN ControlSlot(const qorhost::AdapterTables& tables, Component component,
                                  bool privileged, const char** name) {
    switch (component) {
        case Component::Sensor:
            *name = privileged ? "SensorAdapterControlUnitPrivileged" : "SensorAdapterControlUnit";
            return privileged ? tables.sensor->ControlUnitPrivileged : tables.sensor->ControlUnit;
        case Component::Engine:
            *name = privileged ? "EngineAdapterControlUnitPrivileged" : "EngineAdapterControlUnit";
            return privileged ? tables.engine->ControlUnitPrivileged : tables.engine->ControlUnit;
        case Component::Storage:
            break;
    }
    *name = privileged ? "StorageAdapterControlUnitPrivileged" : "StorageAdapterControlUnit";
    return privileged ? tables.storage->ControlUnitPrivileged : tables.storage->ControlUnit;
}

}  // namespace

ControlOutcome ServiceUnit::ControlUnit(Component component, bool privileged, ULONG code,
                                        const std::vector<uint8_t>& send, size_t receiveSize) {
    return Operation<ControlOutcome>([&]() {
        ControlOutcome outcome;
        const PIBIO_CONTROL_UNIT_FN slot =
            ControlSlot(m_tables, component, privileged, &outcome.slot);
        if (receiveSize > kReceiveRoom) {
            outcome.result = E_INVALIDARG;
            return outcome;
        }
        std::vector<uint8_t> sent = send;
        std::vector<uint8_t> received(receiveSize);
        SIZE_T receivedSize = 0;
        outcome.result =
            Call(outcome.slot, slot(P(), code, sent.empty() ? nullptr : sent.data(), sent.size(),
                                    received.empty() ? nullptr : received.data(), received.size(),
                                    &receivedSize, &outcome.operationStatus));
        received.resize(std::min<size_t>(receivedSize, received.size()));
        outcome.received = std::move(received);
        return outcome;
    });
}

HRESULT ServiceUnit::QuerySensorStatus(WINBIO_SENSOR_STATUS* status) {
    return Operation<ResultOnly>([&]() {
               return ResultOnly{
                   Call("SensorAdapterQueryStatus", Sensor().QueryStatus(P(), status))};
           })
        .result;
}

HRESULT ServiceUnit::ResetSensor() {
    return Operation<ResultOnly>(
               [&]() { return ResultOnly{Call("SensorAdapterReset", Sensor().Reset(P()))}; })
        .result;
}

}  // namespace qorservice
