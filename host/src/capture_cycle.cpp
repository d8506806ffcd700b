#include "host/capture_cycle.h"

namespace qorhost {

namespace {

constexpr WINBIO_BIR_DATA_FLAGS kPushFlags = WINBIO_DATA_FLAG_RAW;

}  // namespace

CaptureOutcome CaptureAndPush(WINBIO_PIPELINE* p, WINBIO_BIR_PURPOSE purpose,
                              std::chrono::milliseconds timeout) {
    const WINBIO_SENSOR_INTERFACE& sensor = *p->SensorInterface;
    CaptureOutcome outcome;
    LPOVERLAPPED overlapped = nullptr;
    outcome.stage = "SensorAdapterStartCapture";
    outcome.result = sensor.StartCapture(p, purpose, &overlapped);
    if (FAILED(outcome.result)) {
        return outcome;  // no FinishCapture after a failed StartCapture
    }
    if (overlapped == nullptr || overlapped->hEvent == nullptr) {
        outcome.result = E_POINTER;
        return outcome;
    }
    if (WaitForSingleObject(overlapped->hEvent, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        sensor.Cancel(p);
    }
    outcome.stage = "SensorAdapterFinishCapture";
    outcome.result = sensor.FinishCapture(p, &outcome.rejectDetail);
    if (outcome.result == WINBIO_E_CANCELED) {
        return outcome;
    }
    // A failed capture is pushed too: its reject detail explains the empty sample.
    const HRESULT pushed = sensor.PushDataToEngine(p, purpose, kPushFlags, &outcome.rejectDetail);
    if (SUCCEEDED(outcome.result)) {
        outcome.stage = "SensorAdapterPushDataToEngine";
        outcome.result = pushed;
    }
    return outcome;
}

}  // namespace qorhost
