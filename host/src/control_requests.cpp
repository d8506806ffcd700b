#include "host/control_requests.h"

#include <algorithm>

#include "foundation/ioctl_codes.h"

namespace qorhost {

namespace {

constexpr size_t kVersionSize = 32;

ControlOutcome QueryTime(const PrivilegedChannel& channel, ULONG code, uint32_t* milliseconds) {
    ControlOutcome outcome = channel(ControlTarget::Engine, code, {}, 4);
    if (SUCCEEDED(outcome.result) && outcome.received.size() == 4 && milliseconds != nullptr) {
        *milliseconds = 0;
        for (size_t i = 0; i < 4; ++i) {
            *milliseconds |= static_cast<uint32_t>(outcome.received[i]) << (8 * i);
        }
    }
    return outcome;
}

}  // namespace

ControlOutcome QueryVersion(const PrivilegedChannel& channel, std::string* version) {
    ControlOutcome outcome =
        channel(ControlTarget::Sensor, IOCTL_VENDOR_GETVERSION, {}, kVersionSize);
    if (SUCCEEDED(outcome.result) && version != nullptr) {
        const auto end = std::find(outcome.received.begin(), outcome.received.end(), 0);
        version->assign(outcome.received.begin(), end);
    }
    return outcome;
}

ControlOutcome QueryIdentifyTime(const PrivilegedChannel& channel, uint32_t* milliseconds) {
    return QueryTime(channel, IOCTL_VENDOR_GETIDENTIFYTIME, milliseconds);
}

ControlOutcome QueryVerifyTime(const PrivilegedChannel& channel, uint32_t* milliseconds) {
    return QueryTime(channel, IOCTL_VENDOR_GETVERIFYTIME, milliseconds);
}

ControlOutcome InformImageSize(const PrivilegedChannel& channel,
                               const std::vector<uint8_t>& request, size_t receiveSize) {
    return channel(ControlTarget::Sensor, IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, request,
                   receiveSize);
}

ControlOutcome NotifyEnrollPipe(const PrivilegedChannel& channel, bool connect) {
    return channel(ControlTarget::Sensor, IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE,
                   {static_cast<uint8_t>(connect ? 1 : 0)}, 1);
}

ControlOutcome DownloadFirmware(const PrivilegedChannel& channel,
                                const std::vector<uint8_t>& image) {
    return channel(ControlTarget::Engine, IOCTL_VENDOR_DOWNLOADFW, image, 1);
}

}  // namespace qorhost
