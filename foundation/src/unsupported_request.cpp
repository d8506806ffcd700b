#include "foundation/unsupported_request.h"

bool IsUnsupportedRequest(DWORD lastError) {
    // ERROR_INVALID_PARAMETER is not among them: a driver that answers it knows
    // the request and refused this call, which may well succeed the next time.
    return lastError == ERROR_NOT_SUPPORTED || lastError == ERROR_INVALID_FUNCTION;
}
