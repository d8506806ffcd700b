#include "match_request.h"

#include "engine_log.h"
#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"

HRESULT RequestMatch(HANDLE sensor, const char* function, MatchAnswer* answer) {
    *answer = {};
    // A shorter answer would read as status 0, a match with a zeroed identity.
    if (!IssueSync(sensor, IOCTL_VENDOR_IDENTIFYFEATURE, nullptr, 0, answer, sizeof(*answer),
                   nullptr, sizeof(*answer))) {
        return ReportDriverFailure(function, __LINE__, "IdentifyFeature");
    }
    QLOG(LOG_LEVEL_TRACE, function, "AuthData: %#x", answer->Status);
    return S_OK;
}
