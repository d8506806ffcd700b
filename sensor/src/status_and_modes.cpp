// Sensor status, reset, mode, indicator and extended information.
#include <cstddef>

#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "sensor_context.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

// Answers the service's status and information queries and its requests to reset or adjust the
// sensor. Only status and reset reach the driver, each with one synchronous request; mode and
// indicator values are validated and accepted without being stored, and the extended information
// comes from constants. Each exported slot enters GuardSlot, traces, calls the inner function of
// matching name and traces its HRESULT. Status, reset and mode insist on a sensor context, though
// they only test that the pointer is set; the other two do without one.
constexpr const char* kQueryStatus = "SensorAdapterQueryStatus";
constexpr const char* kReset = "SensorAdapterReset";
constexpr const char* kSetMode = "SensorAdapterSetMode";
constexpr const char* kSetIndicatorStatus = "SensorAdapterSetIndicatorStatus";
constexpr const char* kQueryExtendedInfo = "SensorAdapterQueryExtendedInfo";

// SensorStatus is only read when the answer reaches that far.
constexpr DWORD kSensorStatusFieldEnd =
    offsetof(WINBIO_DIAGNOSTICS, SensorStatus) + sizeof(WINBIO_SENSOR_STATUS);
// This is an exclusive bound: sleep mode itself passes, and the value right after it is the lowest
// one refused.
constexpr WINBIO_SENSOR_MODE kFirstInvalidMode = WINBIO_SENSOR_SLEEP_MODE + 1;
// GenericSensorCapabilities and Factor.
constexpr SIZE_T kExtendedInfoHeadSize = offsetof(WINBIO_EXTENDED_SENSOR_INFO, Specific);

// The output is set to unknown before anything can fail further on, so a missing context, a failed
// request or a short answer all leave the caller with a defined value.
HRESULT QueryStatus(PWINBIO_PIPELINE pipeline, PWINBIO_SENSOR_STATUS status) {
    if (pipeline == nullptr || status == nullptr) {
        return E_POINTER;
    }
    *status = WINBIO_SENSOR_STATUS_UNKNOWN;
    if (pipeline->SensorContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    WINBIO_DIAGNOSTICS answer{};
    DWORD returned = 0;
    // The count in returned tells how much of the answer is real. SensorStatus follows two 4-byte
    // fields and ends at byte 12, so an answer of 4 or 8 bytes leaves the status unknown, while
    // one of 12 bytes or more delivers it.
    if (!IssueSync(pipeline->SensorHandle, IOCTL_BIOMETRIC_GET_SENSOR_STATUS, nullptr, 0, &answer,
                   kSensorStatusBufferSize, &returned, kSensorStatusMinimumAnswer)) {
        return ReportDriverFailure(kQueryStatus, __LINE__, "GetSensorStatus");
    }
    // Four bytes count as an answer; a status the driver did not deliver stays unknown.
    if (returned >= kSensorStatusFieldEnd) {
        *status = answer.SensorStatus;
    }
    // This is also the result when the answer stopped short of the status, so callers have to look
    // at *status and not only at the HRESULT.
    return S_OK;
}

// Has the driver reset the device; the adapter's own context, including any captured sample, is
// left as it is.
HRESULT Reset(PWINBIO_PIPELINE pipeline) {
    if (pipeline == nullptr) {
        return E_POINTER;
    }
    if (pipeline->SensorContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    WINBIO_BLANK_PAYLOAD answer{};
    // kResetAnswerSize serves as both the buffer size and the minimum, so a partial answer counts
    // as a failure and WinBioHresult is read only once it has been delivered.
    if (!IssueSync(pipeline->SensorHandle, IOCTL_BIOMETRIC_RESET, nullptr, 0, &answer,
                   kResetAnswerSize, nullptr, kResetAnswerSize)) {
        return ReportDriverFailure(kReset, __LINE__, "Reset");
    }
    // A successful request only means that an answer arrived; whether the reset itself worked is
    // told by the HRESULT inside it.
    return answer.WinBioHresult;
}

// The context is required although none of its fields is used, so an unattached pipeline is
// refused before the mode is judged.
HRESULT SetMode(PWINBIO_PIPELINE pipeline, WINBIO_SENSOR_MODE mode) {
    if (pipeline == nullptr) {
        return E_POINTER;
    }
    if (pipeline->SensorContext == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    QLOG(LOG_LEVEL_TRACE, kSetMode, "Sensor Mode %d", static_cast<int>(mode));
    return mode < kFirstInvalidMode ? S_OK : WINBIO_E_INVALID_SENSOR_MODE;
}

HRESULT SetIndicatorStatus(PWINBIO_PIPELINE pipeline, WINBIO_INDICATOR_STATUS indicatorStatus) {
    if (pipeline == nullptr || indicatorStatus == 0) {
        return E_POINTER;
    }
    QLOG(LOG_LEVEL_TRACE, kSetIndicatorStatus, "IndicatorStatus:%#x", indicatorStatus);
    // The value must equal one of the two constants. Both lead to the same S_OK, and the trace
    // line is the only mark the choice leaves.
    const bool known =
        indicatorStatus == WINBIO_INDICATOR_ON || indicatorStatus == WINBIO_INDICATOR_OFF;
    return known ? S_OK : E_INVALIDARG;
}

HRESULT QueryExtendedInfo(PWINBIO_PIPELINE pipeline, PWINBIO_EXTENDED_SENSOR_INFO sensorInfo,
                          SIZE_T sensorInfoSize) {
    if (pipeline == nullptr || sensorInfo == nullptr) {
        return E_POINTER;
    }
    // The size is a lower bound, so a caller that passes exactly the head size succeeds, and so
    // does one that passes the full structure.
    if (sensorInfoSize < kExtendedInfoHeadSize) {
        return E_INVALIDARG;
    }
    // Only the head is written: the caller's size need not cover the rest.
    sensorInfo->GenericSensorCapabilities = 0;
    // Factor tells the caller which part of Specific applies, but that part keeps the bytes the
    // caller supplied.
    sensorInfo->Factor = WINBIO_TYPE_FINGERPRINT;
    return S_OK;
}

}  // namespace

HRESULT WINAPI SensorAdapterQueryStatus(PWINBIO_PIPELINE Pipeline, PWINBIO_SENSOR_STATUS Status) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kQueryStatus, "->");
        // The inner function has several early returns; calling it from here gives them one common
        // exit, so each result is traced.
        const HRESULT hr = QueryStatus(Pipeline, Status);
        QLOG(LOG_LEVEL_TRACE, kQueryStatus, "hr: %#x", HrText(hr));
        return hr;
    });
}

HRESULT WINAPI SensorAdapterReset(PWINBIO_PIPELINE Pipeline) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kReset, "->");
        const HRESULT hr = Reset(Pipeline);
        QLOG(LOG_LEVEL_TRACE, kReset, "hr: %#x", HrText(hr));
        return hr;
    });
}

HRESULT WINAPI SensorAdapterSetMode(PWINBIO_PIPELINE Pipeline, WINBIO_SENSOR_MODE Mode) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kSetMode, "->");
        const HRESULT hr = SetMode(Pipeline, Mode);
        QLOG(LOG_LEVEL_TRACE, kSetMode, "hr: %#x", HrText(hr));
        return hr;
    });
}

HRESULT WINAPI SensorAdapterSetIndicatorStatus(PWINBIO_PIPELINE Pipeline,
                                               WINBIO_INDICATOR_STATUS IndicatorStatus) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kSetIndicatorStatus, "->");
        const HRESULT hr = SetIndicatorStatus(Pipeline, IndicatorStatus);
        QLOG(LOG_LEVEL_TRACE, kSetIndicatorStatus, "hr: %#x", HrText(hr));
        return hr;
    });
}

HRESULT WINAPI SensorAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline,
                                              PWINBIO_EXTENDED_SENSOR_INFO SensorInfo,
                                              SIZE_T SensorInfoSize) {
    // Capturing the parameters by reference is sound because GuardSlot runs the lambda before it
    // returns and does not keep it.
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kQueryExtendedInfo, "->");
        const HRESULT hr = QueryExtendedInfo(Pipeline, SensorInfo, SensorInfoSize);
        QLOG(LOG_LEVEL_TRACE, kQueryExtendedInfo, "hr: %#x", HrText(hr));
        return hr;
    });
}
