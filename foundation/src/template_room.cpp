/*
 * Asks the driver whether the chip has room for another template and turns the one-byte answer
 * into S_OK or WINBIO_E_DATABASE_FULL.
 */
#include "foundation/template_room.h"

#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "foundation/messages.h"

HRESULT CheckTemplateRoom(HANDLE sensor, const char* function, const char* requestWord) {
    // A driver that succeeds without writing the byte leaves the preset: room.
    uint8_t answer = kTemplateFullPreset;
    if (!IssueSync(sensor, IOCTL_VENDOR_ISFULLTEMPLATERECORD, nullptr, 0, &answer,
                   sizeof(answer))) {
        // Nothing may come between the failed request and this call, which reads the last error.
        return ReportDriverFailure(function, __LINE__, requestWord);
    }
    QLOG(LOG_LEVEL_TRACE, function, "uTemplateFull:%#x", answer);
    return answer == kTemplateFullAnswerFull ? WINBIO_E_DATABASE_FULL : S_OK;
}
