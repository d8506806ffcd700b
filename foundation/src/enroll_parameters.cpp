#include "foundation/enroll_parameters.h"

#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"

bool ReadEnrollParameters(HANDLE sensor, EnrollParameters& parameters) {
    EnrollNumAnswer answer = {};
    if (!IssueSync(sensor, IOCTL_VENDOR_GETENROLLNUM, nullptr, 0, &answer, sizeof(answer))) {
        parameters = {kDefaultEnrollCount, kDefaultFingerCount, false};
        return false;
    }
    parameters = {answer.EnrollCount, answer.FingerCount, answer.HostUuidFlag != 0};
    return true;
}
