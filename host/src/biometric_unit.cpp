#include "host/biometric_unit.h"

#include "host/engine_matching.h"

namespace qorhost {

namespace {

constexpr WINBIO_BIR_DATA_FLAGS kPushFlags = WINBIO_DATA_FLAG_RAW;

// Lets a caller record the slot and return the code in one statement; failedSlot may be null when
// the name is not wanted.
HRESULT Failed(const char** failedSlot, const char* slot, HRESULT hr) {
    if (failedSlot != nullptr) {
        *failedSlot = slot;
    }
    return hr;
}

}  // namespace

BiometricUnit::BiometricUnit(qorhost::Pipeline& pipeline) : m_pipeline(pipeline) {}

BiometricUnit::~BiometricUnit() {
    Close();
}

HRESULT BiometricUnit::Open(const char** failedSlot) {
    WINBIO_PIPELINE* p = m_pipeline.Get();
    auto fail = [failedSlot](const char* slot, HRESULT hr) { return Failed(failedSlot, slot, hr); };
    // Sensor and engine are required, while a null storage table is accepted and skipped further
    // down.
    if (p->SensorInterface == nullptr || p->EngineInterface == nullptr) {
        return fail("pipeline", E_POINTER);
    }
    HRESULT hr = p->SensorInterface->Attach(p);
    if (FAILED(hr)) {
        return fail("SensorAdapterAttach", hr);
    }
    // Set straight after the attach succeeds, so if the engine's attach fails next, Close still
    // detaches the sensor.
    m_sensorAttached = true;
    hr = p->EngineInterface->Attach(p);
    if (FAILED(hr)) {
        return fail("EngineAdapterAttach", hr);
    }
    m_engineAttached = true;
    if (p->StorageInterface != nullptr) {
        hr = p->StorageInterface->Attach(p);
        if (FAILED(hr)) {
            return fail("StorageAdapterAttach", hr);
        }
        m_storageAttached = true;
    }
    // If activation fails the adapters stay attached; they are released when the unit is
    // destroyed.
    return Activate(failedSlot);
}

HRESULT BiometricUnit::Activate(const char** failedSlot) {
    WINBIO_PIPELINE* p = m_pipeline.Get();
    auto fail = [failedSlot](const char* slot, HRESULT hr) { return Failed(failedSlot, slot, hr); };
    // Guards against activation without a completed attach, for instance after Open failed at the
    // engine. Storage is not required here, since a pipeline may lack it.
    if (!m_sensorAttached || !m_engineAttached) {
        return fail("pipeline", WINBIO_E_INVALID_DEVICE_STATE);
    }
    HRESULT hr = p->SensorInterface->Activate(p);
    if (FAILED(hr)) {
        return fail("SensorAdapterActivate", hr);
    }
    if (hr = p->EngineInterface->Activate(p); FAILED(hr)) {
        return fail("EngineAdapterActivate", hr);
    }
    if (m_storageAttached) {
        if (hr = p->StorageInterface->Activate(p); FAILED(hr)) {
            return fail("StorageAdapterActivate", hr);
        }
    }
    return S_OK;
}

// The flags track attachment, not activation, so an attached adapter gets Deactivate even if
// activation stopped before reaching it. Clearing each flag makes a second call do nothing.
void BiometricUnit::Close() {
    WINBIO_PIPELINE* p = m_pipeline.Get();
    // Reverse order of Open; results at teardown change nothing for the caller.
    if (m_storageAttached) {
        p->StorageInterface->Deactivate(p);
        p->StorageInterface->Detach(p);
        m_storageAttached = false;
    }
    if (m_engineAttached) {
        p->EngineInterface->Deactivate(p);
        p->EngineInterface->Detach(p);
        m_engineAttached = false;
    }
    if (m_sensorAttached) {
        p->SensorInterface->Deactivate(p);
        p->SensorInterface->Detach(p);
        m_sensorAttached = false;
    }
}

CaptureOutcome BiometricUnit::Capture(WINBIO_BIR_PURPOSE purpose,
                                      std::chrono::milliseconds timeout) {
    WINBIO_PIPELINE* p = m_pipeline.Get();
    const WINBIO_SENSOR_INTERFACE& sensor = *p->SensorInterface;
    CaptureOutcome outcome;

    LPOVERLAPPED overlapped = nullptr;
    // The stage is set before each slot is called, so every early return already names the slot
    // that gave the result.
    outcome.stage = "SensorAdapterStartCapture";
    outcome.result = sensor.StartCapture(p, purpose, &overlapped);
    if (FAILED(outcome.result)) {
        return outcome;
    }
    // A start that succeeds without an event to wait on is reported as E_POINTER under the
    // StartCapture stage.
    if (overlapped == nullptr || overlapped->hEvent == nullptr) {
        outcome.result = E_POINTER;
        return outcome;
    }
    // As the service does: wait on the event, and cancel a capture that never comes.
    if (WaitForSingleObject(overlapped->hEvent, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        // Cancelling does not end the cycle: FinishCapture still runs, and its result is what the
        // caller sees for a timeout. Cancel's own result is not kept.
        sensor.Cancel(p);
    }
    outcome.stage = "SensorAdapterFinishCapture";
    outcome.result = sensor.FinishCapture(p, &outcome.rejectDetail);
    if (FAILED(outcome.result)) {
        return outcome;
    }
    outcome.stage = "SensorAdapterPushDataToEngine";
    // Reached only after a successful finish. The same rejectDetail is passed to both slots, so a
    // refusal by either one can fill it.
    outcome.result = sensor.PushDataToEngine(p, purpose, kPushFlags, &outcome.rejectDetail);
    return outcome;
}

IdentifyOutcome BiometricUnit::Identify() {
    IdentifyOutcome outcome;
    outcome.result = EngineIdentify(m_pipeline.Get(), &outcome.identity, &outcome.subFactor,
                                    &outcome.rejectDetail);
    return outcome;
}

VerifyOutcome BiometricUnit::Verify(const WINBIO_IDENTITY& identity,
                                    WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    VerifyOutcome outcome;
    outcome.result =
        EngineVerify(m_pipeline.Get(), identity, subFactor, &outcome.match, &outcome.rejectDetail);
    return outcome;
}

AuthenticatedOutcome BiometricUnit::IdentifyAuthenticated(const std::array<uint8_t, 32>& nonce) {
    AuthenticatedOutcome outcome;
    outcome.result =
        EngineIdentifyAuthenticated(m_pipeline.Get(), nonce, &outcome.identity, &outcome.subFactor,
                                    &outcome.rejectDetail, &outcome.authentication);
    return outcome;
}

}  // namespace qorhost
