/*
 * Builds the vendor control requests and reads their answers. Every request goes through
 * SendPrivileged, which picks the sensor's or engine's privileged slot, supplies the buffers and
 * trims the answer to the bytes received. The version and time queries then decode that answer,
 * while the others return it as it is. The unit's tables are used directly, so the adapter
 * addressed must be present.
 */
#include "host/control_requests.h"

#include <algorithm>

#include "foundation/ioctl_codes.h"

namespace qorhost {

namespace {

enum class Unit { Sensor, Engine };

// One privileged request. The receive buffer is never empty, since the slots
// write its first byte; the answer is bounded by the buffer whatever the
// driver's count says.
ControlOutcome SendPrivileged(BiometricUnit& unit, Unit target, ULONG code,
                              std::vector<uint8_t> send, size_t receiveSize) {
    WINBIO_PIPELINE* p = unit.Pipeline();
    ControlOutcome outcome;
    // A request without input still sends one zero byte, so the slot gets a real buffer and a
    // nonzero size.
    if (send.empty()) {
        send.push_back(0);
    }
    // Only the allocation is raised to one byte; the slot is still told the size asked for. With
    // receiveSize 0 there is a byte to write to, yet nothing is kept.
    std::vector<uint8_t> receive(std::max<size_t>(receiveSize, 1), 0);
    SIZE_T received = 0;
    if (target == Unit::Sensor) {
        outcome.slot = "SensorAdapterControlUnitPrivileged";
        outcome.result = p->SensorInterface->ControlUnitPrivileged(
            p, code, send.data(), send.size(), receive.data(), receiveSize, &received,
            &outcome.operationStatus);
    } else {
        outcome.slot = "EngineAdapterControlUnitPrivileged";
        outcome.result = p->EngineInterface->ControlUnitPrivileged(
            p, code, send.data(), send.size(), receive.data(), receiveSize, &received,
            &outcome.operationStatus);
    }
    if (SUCCEEDED(outcome.result)) {
        // A count of 40 for a 32-byte buffer keeps 32 bytes, so the copy stays inside the buffer.
        const size_t kept = std::min<size_t>(received, receiveSize);
        outcome.received.assign(receive.begin(), receive.begin() + static_cast<ptrdiff_t>(kept));
    }
    return outcome;
}

ControlOutcome QueryTime(BiometricUnit& unit, ULONG code, uint32_t* milliseconds) {
    ControlOutcome outcome = SendPrivileged(unit, Unit::Engine, code, {}, 4);
    if (SUCCEEDED(outcome.result) && outcome.received.size() == 4 && milliseconds != nullptr) {
        *milliseconds = 0;
        // The lowest byte comes first: 2C 01 00 00 gives 0x2C + 0x01 * 256 = 300 milliseconds.
        // Shifting byte by byte gives the same value on a host of either byte order.
        for (size_t i = 0; i < 4; ++i) {
            *milliseconds |= static_cast<uint32_t>(outcome.received[i]) << (8 * i);
        }
    }
    return outcome;
}

}  // namespace

ControlOutcome QueryVersion(BiometricUnit& unit, std::string* version) {
    constexpr size_t kVersionSize = 32;
    ControlOutcome outcome =
        SendPrivileged(unit, Unit::Sensor, IOCTL_VENDOR_GETVERSION, {}, kVersionSize);
    if (SUCCEEDED(outcome.result) && version != nullptr) {
        // If no zero is found, end is the end of the answer and all the bytes received become the
        // text, so a version filling the whole field needs no terminator.
        const auto end = std::find(outcome.received.begin(), outcome.received.end(), 0);
        version->assign(outcome.received.begin(), end);
    }
    return outcome;
}

ControlOutcome QueryIdentifyTime(BiometricUnit& unit, uint32_t* milliseconds) {
    return QueryTime(unit, IOCTL_VENDOR_GETIDENTIFYTIME, milliseconds);
}

ControlOutcome QueryVerifyTime(BiometricUnit& unit, uint32_t* milliseconds) {
    return QueryTime(unit, IOCTL_VENDOR_GETVERIFYTIME, milliseconds);
}

ControlOutcome InformImageSize(BiometricUnit& unit, const std::vector<uint8_t>& request,
                               size_t receiveSize) {
    return SendPrivileged(unit, Unit::Sensor, IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, request,
                          receiveSize);
}

ControlOutcome NotifyEnrollPipe(BiometricUnit& unit, bool connect) {
    return SendPrivileged(unit, Unit::Sensor, IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE,
                          {static_cast<uint8_t>(connect ? 1 : 0)}, 1);
}

ControlOutcome DownloadFirmware(BiometricUnit& unit, const std::vector<uint8_t>& image) {
    // The image goes out whole in one request. One byte is enough for the answer, as the outcome
    // is told by the result and the operation status.
    return SendPrivileged(unit, Unit::Engine, IOCTL_VENDOR_DOWNLOADFW, image, 1);
}

}  // namespace qorhost
