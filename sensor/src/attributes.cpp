/*
 * Sends one synchronous attributes request to the driver, which writes its answer straight into
 * the sensor context, and returns either the mapped driver failure or the result code inside the
 * answer.
 */
#include "attributes.h"

#include <algorithm>

#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "sensor_context.h"

namespace {
constexpr const char* kGetAttributes = "_SensorAdapterGetAttributes";
}  // namespace

HRESULT _SensorAdapterGetAttributes(PWINBIO_PIPELINE pipeline) {
    QLOG(LOG_LEVEL_TRACE, kGetAttributes, "->");
    WINIBIO_SENSOR_CONTEXT* context = pipeline->SensorContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    // Caps the length at the field itself, so a larger m_AttributesSize cannot let the driver
    // write past it.
    const DWORD outputSize =
        std::min<DWORD>(context->m_AttributesSize, sizeof(context->m_Attributes));
    if (!IssueSync(pipeline->SensorHandle, IOCTL_BIOMETRIC_GET_ATTRIBUTES, nullptr, 0,
                   &context->m_Attributes, outputSize, nullptr, kAttributesAnswerSize)) {
        return ReportDriverFailure(kGetAttributes, __LINE__, "GetAttributes");
    }
    return context->m_Attributes.WinBioHresult;
}
