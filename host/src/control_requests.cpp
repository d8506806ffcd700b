#include "host/control_requests.h"

#include <algorithm>

#include "foundation/ioctl_codes.h"

namespace qorhost {

namespace {

constexpr size_t kVersionSize = 32;

}  // namespace

PrivilegedChannel ChannelOf(BiometricUnit& unit) {
    return
        [&unit](ControlTarget target, ULONG code, std::vector<uint8_t> send, size_t receiveSize) {
            WINBIO_PIPELINE* p = unit.Pipeline();
            ControlOutcome outcome;
            // The receive buffer is never empty, since the slots write its first
            // byte; the answer is bounded by the buffer whatever the driver's count says.
            if (send.empty()) {
                send.push_back(0);
            }
            std::vector<uint8_t> receive(std::max<size_t>(receiveSize, 1), 0);
            SIZE_T received = 0;
            const PIBIO_CONTROL_UNIT_FN slot = target == ControlTarget::Sensor
                                                   ? p->SensorInterface->ControlUnitPrivileged
                                                   : p->EngineInterface->ControlUnitPrivileged;
            outcome.slot = target == ControlTarget::Sensor ? "SensorAdapterControlUnitPrivileged"
                                                           : "EngineAdapterControlUnitPrivileged";
            outcome.result = slot(p, code, send.data(), send.size(), receive.data(), receiveSize,
                                  &received, &outcome.operationStatus);
            if (SUCCEEDED(outcome.result)) {
                const size_t kept = std::min<size_t>(received, receiveSize);
                outcome.received.assign(receive.begin(),
                                        receive.begin() + static_cast<ptrdiff_t>(kept));
            }
            return outcome;
        };
}

namespace {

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
