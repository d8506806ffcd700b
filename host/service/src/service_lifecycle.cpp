// A unit's life in the service's documented order ("Biometric unit life
// cycle"): creation, activation and deactivation by sessions, teardown.
#include "service/service_unit.h"

#include <shared_mutex>

namespace qorservice {

namespace {

HRESULT Failed(const char** failedSlot, const char* slot, HRESULT hr) {
    if (failedSlot != nullptr) {
        *failedSlot = slot;
    }
    return hr;
}

}  // namespace

ServiceUnit::ServiceUnit(const qorhost::AdapterTables& tables, qorhost::UniqueHandle device,
                         UnitConfiguration configuration, SlotObserver observer)
    : m_tables(tables),
      m_pipeline(std::move(device), tables),
      m_configuration(std::move(configuration)),
      m_observer(std::move(observer)),
      m_control(std::make_unique<ControlThread>([this] { IdleWork(); })) {}

ServiceUnit::~ServiceUnit() {
    Teardown(TeardownReason::ServiceStop);
    m_control.reset();  // before the members its idle work reads
}

HRESULT ServiceUnit::Call(const char* slot, HRESULT result) const {
    if (m_observer) {
        m_observer(slot, result);
    }
    return result;
}

HRESULT ServiceUnit::Create(const char** failedSlot) {
    if (m_tables.sensor == nullptr || m_tables.engine == nullptr || m_tables.storage == nullptr) {
        return Failed(failedSlot, "pipeline", E_POINTER);
    }
    if (m_created || m_tornDown) {
        return Failed(failedSlot, "pipeline", WINBIO_E_INVALID_DEVICE_STATE);
    }
    // PipelineInit runs on an arbitrary thread of the service: this one.
    HRESULT hr = AttachAll(failedSlot);
    if (FAILED(hr)) {
        return hr;
    }
    if (hr = Call("StorageAdapterPipelineInit", Storage().PipelineInit(P())); FAILED(hr)) {
        return Failed(failedSlot, "StorageAdapterPipelineInit", hr);
    }
    if (hr = OpenOrCreateDatabase(failedSlot); FAILED(hr)) {
        return hr;
    }
    if (hr = Call("EngineAdapterPipelineInit", Engine().PipelineInit(P())); FAILED(hr)) {
        return Failed(failedSlot, "EngineAdapterPipelineInit", hr);
    }
    if (hr = Call("SensorAdapterPipelineInit", Sensor().PipelineInit(P())); FAILED(hr)) {
        return Failed(failedSlot, "SensorAdapterPipelineInit", hr);
    }
    // The configuration's mode. The engine keeps no template hashes (neither
    // QueryHashAlgorithms nor SetHashAlgorithm is implemented), so the pool's
    // SetHashAlgorithm has nothing to set and is not sent.
    const HRESULT mode =
        Call("SensorAdapterSetMode", Sensor().SetMode(P(), m_configuration.sensorMode));
    if (FAILED(mode)) {
        return Failed(failedSlot, "SensorAdapterSetMode", mode);
    }
    m_created = true;
    return S_OK;
}

HRESULT ServiceUnit::AttachAll(const char** failedSlot) {
    std::unique_lock life(m_lifeMutex);
    HRESULT hr = Call("SensorAdapterAttach", Sensor().Attach(P()));
    if (FAILED(hr)) {
        return Failed(failedSlot, "SensorAdapterAttach", hr);
    }
    m_sensorAttached = true;
    if (hr = Call("EngineAdapterAttach", Engine().Attach(P())); FAILED(hr)) {
        return Failed(failedSlot, "EngineAdapterAttach", hr);
    }
    m_engineAttached = true;
    if (hr = Call("StorageAdapterAttach", Storage().Attach(P())); FAILED(hr)) {
        return Failed(failedSlot, "StorageAdapterAttach", hr);
    }
    m_storageAttached = true;
    return S_OK;
}

HRESULT ServiceUnit::OpenOrCreateDatabase(const char** failedSlot) {
    UnitConfiguration& c = m_configuration;
    WINBIO_UUID id = c.databaseId;
    const HRESULT opened =
        Call("StorageAdapterOpenDatabase",
             Storage().OpenDatabase(P(), &id, c.filePath.c_str(), c.connectionString.c_str()));
    if (SUCCEEDED(opened)) {
        return opened;
    }
    if (!c.autoCreate) {
        return c.databaseRequired ? Failed(failedSlot, "StorageAdapterOpenDatabase", opened) : S_OK;
    }
    // A database CreateDatabase made is left open: no OpenDatabase follows.
    // The engine keeps no index vector, so the index has no elements.
    WINBIO_UUID format = c.databaseFormat;
    constexpr SIZE_T kIndexElementCount = 0;
    const HRESULT created = Call(
        "StorageAdapterCreateDatabase",
        Storage().CreateDatabase(P(), &id, WINBIO_TYPE_FINGERPRINT, &format, c.filePath.c_str(),
                                 c.connectionString.c_str(), kIndexElementCount, c.initialSize));
    // A database that is there but would not open is not made anew: the
    // open's failure says why the unit has none.
    if (created == WINBIO_E_DATABASE_ALREADY_EXISTS) {
        return Failed(failedSlot, "StorageAdapterOpenDatabase", opened);
    }
    return FAILED(created) ? Failed(failedSlot, "StorageAdapterCreateDatabase", created) : created;
}

HRESULT ServiceUnit::ActivateAll() {
    // "Neither the sensor nor the engine adapters have been activated when
    // this method is called": storage first. A failure deactivates again what
    // was activated.
    HRESULT hr = Call("StorageAdapterActivate", Storage().Activate(P()));
    if (FAILED(hr)) {
        return hr;
    }
    if (hr = Call("EngineAdapterActivate", Engine().Activate(P())); FAILED(hr)) {
        Call("StorageAdapterDeactivate", Storage().Deactivate(P()));
        return hr;
    }
    if (hr = Call("SensorAdapterActivate", Sensor().Activate(P())); FAILED(hr)) {
        Call("EngineAdapterDeactivate", Engine().Deactivate(P()));
        Call("StorageAdapterDeactivate", Storage().Deactivate(P()));
        return hr;
    }
    m_active = true;
    return S_OK;
}

void ServiceUnit::DeactivateAll() {
    // Sensor first, while engine and storage are still usable.
    Call("SensorAdapterDeactivate", Sensor().Deactivate(P()));
    Call("EngineAdapterDeactivate", Engine().Deactivate(P()));
    Call("StorageAdapterDeactivate", Storage().Deactivate(P()));
    m_active = false;
}

HRESULT ServiceUnit::OpenSession() {
    return m_control->Run([this]() -> HRESULT {
        if (!m_created || m_tornDown) {
            return WINBIO_E_INVALID_DEVICE_STATE;
        }
        if (m_sessions == 0) {
            if (const HRESULT hr = ActivateAll(); FAILED(hr)) {
                return hr;
            }
        }
        ++m_sessions;
        return S_OK;
    });
}

HRESULT ServiceUnit::CloseSession() {
    return m_control->Run([this]() -> HRESULT {
        if (m_sessions == 0 || m_tornDown) {
            return WINBIO_E_INVALID_DEVICE_STATE;
        }
        if (--m_sessions == 0) {
            EndIdleCapture(true);
            if (m_enrollment) {
                Call("EngineAdapterDiscardEnrollment", Engine().DiscardEnrollment(P()));
                ClearContexts(false);
                m_enrollment.reset();
            }
            DeactivateAll();
        }
        return S_OK;
    });
}

unsigned ServiceUnit::Sessions() const {
    return m_control->Run([this] { return m_sessions; });
}

void ServiceUnit::Teardown(TeardownReason reason) {
    if (m_control == nullptr) {
        return;
    }
    {
        // A client's capture waits on the control thread: at service stop the
        // client's request is cancelled; at a removal the device fails it.
        std::shared_lock life(m_lifeMutex);
        std::lock_guard capture(m_captureMutex);
        if (m_sensorAttached && m_captureOutstanding) {
            m_cancelRequested = true;
            Call("SensorAdapterCancel", Sensor().Cancel(P()));
        }
    }
    // The thread stays until the unit goes: later requests are refused on it.
    m_control->Run([this, reason] { TeardownOnControlThread(reason); });
}

void ServiceUnit::TeardownOnControlThread(TeardownReason reason) {
    if (m_tornDown) {
        return;
    }
    m_tornDown = true;
    EndIdleCapture(reason == TeardownReason::ServiceStop);
    if (m_active) {
        m_sessions = 0;
        m_enrollment.reset();
        DeactivateAll();
    }
    // Cleanup in the reverse of the init order, the storage last (it prepares
    // for the database's close); then Detach storage, engine, sensor.
    if (m_created) {
        Call("SensorAdapterPipelineCleanup", Sensor().PipelineCleanup(P()));
        Call("EngineAdapterPipelineCleanup", Engine().PipelineCleanup(P()));
        Call("StorageAdapterPipelineCleanup", Storage().PipelineCleanup(P()));
    }
    std::unique_lock life(m_lifeMutex);
    if (m_storageAttached) {
        Call("StorageAdapterDetach", Storage().Detach(P()));
        m_storageAttached = false;
    }
    if (m_engineAttached) {
        Call("EngineAdapterDetach", Engine().Detach(P()));
        m_engineAttached = false;
    }
    if (m_sensorAttached) {
        Call("SensorAdapterDetach", Sensor().Detach(P()));
        m_sensorAttached = false;
    }
}

}  // namespace qorservice
