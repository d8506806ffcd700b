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
        // The receive buffer is never empty, since the slots write its first
        // byte; the answer is bounded by the buffer whatever the driver's count says.
        std::vector<uint8_t> sent = send.empty() ? std::vector<uint8_t>{0} : send;
        std::vector<uint8_t> received(std::max<size_t>(receiveSize, 1), 0);
        SIZE_T receivedSize = 0;
        outcome.result =
            Call(outcome.slot, slot(P(), code, sent.data(), sent.size(), received.data(),
                                    receiveSize, &receivedSize, &outcome.operationStatus));
        if (SUCCEEDED(outcome.result)) {
            received.resize(std::min<size_t>(receivedSize, receiveSize));
            outcome.received = std::move(received);
        }
        return outcome;
    });
}

qorhost::PrivilegedChannel ServiceUnit::Privileged() {
    return [this](qorhost::ControlTarget target, ULONG code, std::vector<uint8_t> send,
                  size_t receiveSize) {
        const Component component =
            target == qorhost::ControlTarget::Sensor ? Component::Sensor : Component::Engine;
        return ControlUnit(component, true, code, send, receiveSize);
    };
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
