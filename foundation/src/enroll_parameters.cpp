/*
 * Asks the sensor driver for its enroll count, finger count and host-UUID flag, and fills in
 * defaults when the request fails, so the parameters are set whatever the result.
 */
#include "foundation/enroll_parameters.h"

#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "foundation/unsupported_request.h"

EnrollParametersAnswer ReadEnrollParameters(HANDLE sensor, EnrollParameters& parameters) {
    EnrollNumAnswer answer = {};
    // A short answer would read its missing bytes as zero slots.
    if (!IssueSync(sensor, IOCTL_VENDOR_GETENROLLNUM, nullptr, 0, &answer, sizeof(answer), nullptr,
                   sizeof(answer))) {
        parameters = {kDefaultEnrollCount, kDefaultFingerCount, false};
        // Relies on the last error IssueSync leaves behind; a short answer carries no unsupported
        // code and so ends as Failed.
        return IsUnsupportedRequest(GetLastError()) ? EnrollParametersAnswer::Unsupported
                                                    : EnrollParametersAnswer::Failed;
    }
    parameters = {answer.EnrollCount, answer.FingerCount, answer.HostUuidFlag != 0};
    return EnrollParametersAnswer::Known;
}
