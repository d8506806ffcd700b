// The capture cycle, a client's cancel and the system pool's idle captures.
#include <shared_mutex>

#include "service_operation.h"

namespace qorservice {

namespace {

constexpr WINBIO_BIR_DATA_FLAGS kPushFlags = WINBIO_DATA_FLAG_RAW;
// What the system pool captures for when no client waits: a logon.
constexpr WINBIO_BIR_PURPOSE kIdlePurpose = WINBIO_PURPOSE_IDENTIFY;

}  // namespace

bool ServiceUnit::BeginOperation() {
    if (!m_created || m_tornDown || m_sessions == 0) {
        return false;
    }
    EndIdleCapture(true);
    std::lock_guard capture(m_captureMutex);
    m_operationRunning = true;
    m_cancelRequested = false;
    return true;
}

void ServiceUnit::EndOperation() {
    std::lock_guard capture(m_captureMutex);
    m_operationRunning = false;
    m_cancelRequested = false;
}

CaptureOutcome ServiceUnit::CaptureCycle(WINBIO_BIR_PURPOSE purpose) {
    CaptureOutcome outcome;
    LPOVERLAPPED overlapped = nullptr;
    {
        // Under the lock a Cancel either comes before the capture starts (and
        // none starts) or finds it outstanding.
        std::lock_guard capture(m_captureMutex);
        outcome.stage = "SensorAdapterStartCapture";
        if (m_cancelRequested) {
            outcome.result = WINBIO_E_CANCELED;
            return outcome;
        }
        outcome.result =
            Call("SensorAdapterStartCapture", Sensor().StartCapture(P(), purpose, &overlapped));
        if (FAILED(outcome.result)) {
            return outcome;  // no FinishCapture after a failed StartCapture
        }
        if (overlapped == nullptr || overlapped->hEvent == nullptr) {
            outcome.result = E_POINTER;
            return outcome;
        }
        m_captureOutstanding = true;
    }
    // As the service waits: until the finger comes or a cancel ends it.
    WaitForSingleObject(overlapped->hEvent, INFINITE);
    {
        std::lock_guard capture(m_captureMutex);
        m_captureOutstanding = false;
    }
    outcome.stage = "SensorAdapterFinishCapture";
    outcome.result =
        Call("SensorAdapterFinishCapture", Sensor().FinishCapture(P(), &outcome.rejectDetail));
    if (outcome.result == WINBIO_E_CANCELED) {
        return outcome;  // the operation ends here
    }
    // A failed capture is pushed too: its reject detail explains the empty sample.
    const HRESULT pushed =
        Call("SensorAdapterPushDataToEngine",
             Sensor().PushDataToEngine(P(), purpose, kPushFlags, &outcome.rejectDetail));
    if (SUCCEEDED(outcome.result)) {
        outcome.stage = "SensorAdapterPushDataToEngine";
        outcome.result = pushed;
    }
    return outcome;
}

HRESULT ServiceUnit::Cancel() {
    std::shared_lock life(m_lifeMutex);
    std::lock_guard capture(m_captureMutex);
    if (!m_sensorAttached || !m_operationRunning) {
        return S_OK;  // nothing to cancel
    }
    m_cancelRequested = true;
    if (!m_captureOutstanding) {
        return S_OK;  // the operation's next capture will not start
    }
    return Call("SensorAdapterCancel", Sensor().Cancel(P()));
}

PowerOutcome ServiceUnit::NotifyPowerChange(ULONG powerEvent) {
    std::shared_lock life(m_lifeMutex);
    PowerOutcome outcome;
    if (m_sensorAttached) {
        outcome.sensor =
            Call("SensorAdapterNotifyPowerChange", Sensor().NotifyPowerChange(P(), powerEvent));
    }
    if (m_engineAttached) {
        outcome.engine =
            Call("EngineAdapterNotifyPowerChange", Engine().NotifyPowerChange(P(), powerEvent));
    }
    if (m_storageAttached) {
        outcome.storage =
            Call("StorageAdapterNotifyPowerChange", Storage().NotifyPowerChange(P(), powerEvent));
    }
    return outcome;
}

void ServiceUnit::SetIdleCaptures(bool on) {
    if (m_control == nullptr) {
        return;
    }
    // Run on the control thread, whose idle work follows at once.
    m_control->Run([this, on] {
        std::lock_guard capture(m_captureMutex);
        m_idleCaptures = on && m_configuration.systemSensor;
    });
}

void ServiceUnit::IdleWork() {
    if (!m_active || m_tornDown) {
        return;
    }
    std::lock_guard capture(m_captureMutex);
    if (!m_idleCaptures || m_idleCaptureOutstanding) {
        return;
    }
    LPOVERLAPPED overlapped = nullptr;
    m_idleCaptureOutstanding = SUCCEEDED(
        Call("SensorAdapterStartCapture", Sensor().StartCapture(P(), kIdlePurpose, &overlapped)));
}

void ServiceUnit::EndIdleCapture(bool finish) {
    {
        std::lock_guard capture(m_captureMutex);
        if (!m_idleCaptureOutstanding) {
            return;
        }
        m_idleCaptureOutstanding = false;
    }
    if (!finish) {
        return;  // the device is gone: the capture is never finished
    }
    // A client request interrupts the pool's own capture; whatever it took is
    // dropped, as no client asked for it.
    Call("SensorAdapterCancel", Sensor().Cancel(P()));
    WINBIO_REJECT_DETAIL rejectDetail = 0;
    Call("SensorAdapterFinishCapture", Sensor().FinishCapture(P(), &rejectDetail));
}

void ServiceUnit::ClearContexts(bool sensor) {
    if (sensor) {
        Call("SensorAdapterClearContext", Sensor().ClearContext(P()));
    }
    Call("EngineAdapterClearContext", Engine().ClearContext(P()));
    Call("StorageAdapterClearContext", Storage().ClearContext(P()));
}

}  // namespace qorservice
