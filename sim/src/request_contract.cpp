/*
 * Decides whether a request fits the driver's rules, using a table that gives each known code its
 * input range, output range and mode. CheckRequestShape tests the code, the buffers, the input
 * size, the mode and then the output size, so a request with several problems gets the error of
 * the first failed test. A code the configuration switches off still passes that check, so a
 * caller has to ask IsUnsupported too. No state is kept between calls.
 */
#include "request_contract.h"

#include <cstring>
#include <limits>

#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"

namespace qorsim::detail {
namespace {

// No DWORD can exceed this value, so a range that ends here has no upper limit.
constexpr DWORD kAny = std::numeric_limits<DWORD>::max();

// Both bounds are inclusive; an exact size has min equal to max.
struct SizeRange {
    DWORD min;
    DWORD max;
};

// The input range is enforced for every code in the table. The output range is passed over for the
// two codes that CheckRequestShape handles on their own.
struct Contract {
    DWORD code;
    SizeRange input;
    SizeRange output;
    bool overlappedOnly;
};

constexpr SizeRange Exactly(DWORD n) {
    return {n, n};
}
constexpr SizeRange AnySize() {
    return {0, kAny};
}

// Sizes of the requests whose sizes do not depend on the request or the chip.
// CONNECT_SECURE and GETFWTEMPLATE are checked on their own below.
constexpr Contract kContracts[] = {
    {IOCTL_BIOMETRIC_GET_ATTRIBUTES, Exactly(0), Exactly(kAttributesAnswerSize), false},
    {IOCTL_BIOMETRIC_RESET, Exactly(0), Exactly(kResetAnswerSize), false},
    {IOCTL_BIOMETRIC_GET_SENSOR_STATUS, Exactly(0), Exactly(kSensorStatusBufferSize), false},
    {IOCTL_BIOMETRIC_CAPTURE_DATA, Exactly(kCaptureParametersSize), Exactly(kCaptureBufferSize),
     true},
    {IOCTL_BIOMETRIC_CONNECT_SECURE,
     {sizeof(WINBIO_SECURE_CONNECTION_PARAMS), kAny},
     {kConnectionDataShortSize, kConnectionDataSize},
     false},
    {IOCTL_VENDOR_ENROLLBEGINAUTH, Exactly(0), Exactly(kNonceSize), false},
    {IOCTL_VENDOR_ENROLLCOMMITSECURE, Exactly(sizeof(CommitMessage)), Exactly(0), false},
    {IOCTL_VENDOR_IDENTIFYAUTH, {0, kNonceSize}, Exactly(sizeof(IdentifyAuthAnswer)), false},
    {IOCTL_VENDOR_ENROLLBEGIN, Exactly(0), Exactly(0), false},
    {IOCTL_VENDOR_ENROLLCOMMIT, Exactly(sizeof(CommitMessage)), Exactly(0), false},
    {IOCTL_VENDOR_IDENTIFYFEATURE, Exactly(0), Exactly(sizeof(MatchAnswer)), false},
    {IOCTL_VENDOR_ACCEPTSAMPLE, Exactly(1), Exactly(1), false},
    {IOCTL_VENDOR_DELETERECORD, Exactly(1), Exactly(0), false},
    {IOCTL_VENDOR_GETFWTEMPLATE, Exactly(0), AnySize(), false},
    {IOCTL_VENDOR_GETENROLLNUM, Exactly(0), Exactly(sizeof(EnrollNumAnswer)), false},
    {IOCTL_VENDOR_GETHOSTUUID, Exactly(0), Exactly(kHostUuidSize), false},
    {IOCTL_VENDOR_CHECKFORDUPLICATE, Exactly(1), Exactly(sizeof(MatchAnswer)), false},
    {IOCTL_VENDOR_ISFULLTEMPLATERECORD, Exactly(0), Exactly(1), false},
    {IOCTL_VENDOR_NOTIFYSENSORMODE, Exactly(0), Exactly(1), false},
    {IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, AnySize(), AnySize(), false},
    {IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE, Exactly(1), AnySize(), false},
    {IOCTL_VENDOR_GETIDENTIFYTIME, AnySize(), {4, kAny}, false},
    {IOCTL_VENDOR_GETVERIFYTIME, AnySize(), {4, kAny}, false},
    {IOCTL_VENDOR_GETVERSION, AnySize(), Exactly(32), false},
    {IOCTL_VENDOR_DOWNLOADFW, AnySize(), AnySize(), false},
};

// Searches in table order and returns null for an unknown code. The result points into the
// constant table, so it stays valid and nobody has to free it.
const Contract* FindContract(DWORD code) {
    for (const Contract& contract : kContracts) {
        if (contract.code == code) {
            return &contract;
        }
    }
    return nullptr;
}

// Too small and too large get different errors, which tells the host whether a bigger buffer would
// help. With an exact size of 32, a buffer of 31 gives ERROR_INSUFFICIENT_BUFFER and one of 33
// gives ERROR_INVALID_PARAMETER.
DWORD CheckOutputSize(DWORD size, SizeRange range) {
    if (size < range.min) {
        return ERROR_INSUFFICIENT_BUFFER;
    }
    if (size > range.max) {
        return ERROR_INVALID_PARAMETER;
    }
    return 0;
}

// The secure-connection answer has the size the host offers: 52 when the
// parameters' Flags is 1, else 3359; the parameters state their own size.
DWORD CheckConnectSecure(const WINPLAT_IO_REQUEST& request) {
    WINBIO_SECURE_CONNECTION_PARAMS params;
    // The table's minimum input size has been enforced before this is called, so the buffer holds
    // a whole structure. It is copied out because a caller's buffer need not be aligned for a
    // cast.
    std::memcpy(&params, request.InputBuffer, sizeof(params));
    if (params.PayloadSize != request.InputBufferLength) {
        return ERROR_INVALID_PARAMETER;
    }
    const DWORD wanted = params.Flags == 1 ? kConnectionDataShortSize : kConnectionDataSize;
    return CheckOutputSize(request.OutputBufferLength, Exactly(wanted));
}

}  // namespace

bool IsKnownCode(DWORD code) {
    return FindContract(code) != nullptr;
}

bool IsUnsupported(DWORD code, const WINPLAT_IO_REQUEST& request, const SimConfig& config) {
    switch (code) {
        case IOCTL_VENDOR_GETENROLLNUM:
            return config.getEnrollNumUnsupported;
        case IOCTL_VENDOR_NOTIFYSENSORMODE:
            return config.notifySensorModeUnsupported;
        case IOCTL_VENDOR_GETFWTEMPLATE:
            return config.getFwTemplateUnsupported;
        case IOCTL_VENDOR_DELETERECORD:
            // Deleting a single slot stays supported. The length and null tests are needed before
            // the byte is read, because this function may be asked before CheckRequestShape has
            // looked at the buffers.
            return config.deleteAllUnsupported && request.InputBufferLength == 1 &&
                   request.InputBuffer != nullptr &&
                   *static_cast<const uint8_t*>(request.InputBuffer) == kDeleteAllSlots;
        default:
            return false;
    }
}

DWORD CheckRequestShape(const WINPLAT_IO_REQUEST& request, const SimConfig& config) {
    const Contract* contract = FindContract(request.IoControlCode);
    if (contract == nullptr) {
        return ERROR_INVALID_FUNCTION;
    }
    // A null buffer is fine as long as its length is 0. Requests that carry no data rely on this.
    if ((request.InputBufferLength > 0 && request.InputBuffer == nullptr) ||
        (request.OutputBufferLength > 0 && request.OutputBuffer == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (request.InputBufferLength < contract->input.min ||
        request.InputBufferLength > contract->input.max) {
        return ERROR_INVALID_PARAMETER;
    }
    // Tested after the input size and before the output size, so a synchronous capture with too
    // small an output buffer gets ERROR_INVALID_PARAMETER and not ERROR_INSUFFICIENT_BUFFER.
    if (contract->overlappedOnly && !request.Overlapped) {
        return ERROR_INVALID_PARAMETER;
    }
    // These two codes have an output size that the table cannot hold: one depends on the request's
    // own parameters, the other on the configured slot count and host UUID flag.
    switch (request.IoControlCode) {
        case IOCTL_BIOMETRIC_CONNECT_SECURE:
            return CheckConnectSecure(request);
        case IOCTL_VENDOR_GETFWTEMPLATE:
            return CheckOutputSize(request.OutputBufferLength,
                                   Exactly(static_cast<DWORD>(FwTemplateTableSize(
                                       config.slotCount, config.hostUuidFlag))));
        default:
            return CheckOutputSize(request.OutputBufferLength, contract->output);
    }
}

}  // namespace qorsim::detail
