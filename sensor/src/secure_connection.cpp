// ConnectSecure: asks the driver for the secure-connection data and lends the
// service the context's answer buffer.
#include <cstring>

#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "foundation/messages.h"
#include "sensor_context.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"

namespace {

// Sends the caller's connection parameters to the driver in one synchronous request and has the
// answer written into an array inside the sensor context, whose address the caller receives.
// Nothing is allocated, so the returned pointer lives no longer than the context, and a further
// call on the same pipeline clears and refills the same bytes. The slot wraps this in the
// exception guard and traces the result.
constexpr const char* kConnectSecure = "SensorAdapterConnectSecure";
// Parameters with this Flags value get the short answer.
constexpr USHORT kShortAnswerFlags = 1;

HRESULT ConnectSecure(PWINBIO_PIPELINE pipeline, const WINBIO_SECURE_CONNECTION_PARAMS* params,
                      PWINBIO_SECURE_CONNECTION_DATA* connectionData) {
    if (pipeline == nullptr || params == nullptr || connectionData == nullptr) {
        return E_POINTER;
    }
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    QLOG(LOG_LEVEL_TRACE, kConnectSecure, "ConnectionParams PayloadSize: %d Flags: %d Version: %d",
         static_cast<int>(params->PayloadSize), static_cast<int>(params->Flags),
         static_cast<int>(params->Version));
    // Flags selects how much room the driver is offered. The test is for equality and not for a
    // bit: 1 gives kConnectionDataShortSize, while 0 or 3 gives the whole array.
    const DWORD outputSize = params->Flags == kShortAnswerFlags
                                 ? kConnectionDataShortSize
                                 : static_cast<DWORD>(sizeof(context->m_ConnectionData));
    // The whole array is cleared even when the short answer is requested, so that no bytes of an
    // earlier answer remain behind the part the driver fills.
    std::memset(context->m_ConnectionData, 0, sizeof(context->m_ConnectionData));
    *connectionData = reinterpret_cast<PWINBIO_SECURE_CONNECTION_DATA>(context->m_ConnectionData);
    // The service's parameters carry their own size.
    if (!IssueSync(pipeline->SensorHandle, IOCTL_BIOMETRIC_CONNECT_SECURE, params,
                   params->PayloadSize, context->m_ConnectionData, outputSize)) {
        return ReportDriverFailure(kConnectSecure, __LINE__, "ConnectSecure");
    }
    return S_OK;
}

}  // namespace

HRESULT WINAPI SensorAdapterConnectSecure(PWINBIO_PIPELINE Pipeline,
                                          const WINBIO_SECURE_CONNECTION_PARAMS* ConnectionParams,
                                          PWINBIO_SECURE_CONNECTION_DATA* ConnectionData) {
    return GuardSlot([&] {
        QLOG(LOG_LEVEL_TRACE, kConnectSecure, "->");
        const HRESULT hr = ConnectSecure(Pipeline, ConnectionParams, ConnectionData);
        QLOG(LOG_LEVEL_TRACE, kConnectSecure, "hr: %#x", HrText(hr));
        return hr;
    });
}
