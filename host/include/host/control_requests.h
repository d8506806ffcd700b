// The privileged control-unit requests a client of the service may send: the
// sensor adapter's (chip version, image size, enroll pipe) and the engine
// adapter's (identification and verification times, firmware download). The
// adapters pass the buffers to the driver unchanged; these sequences build and
// read them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wbf.h"

namespace qorhost {

// What a control-unit slot answered: its result, the driver's Win32 status and
// the bytes it wrote (at most the receive buffer's size).
struct ControlOutcome {
    const char* slot = "";
    HRESULT result = S_OK;
    ULONG operationStatus = 0;
    std::vector<uint8_t> received;
};

enum class ControlTarget { Sensor, Engine };

// Sends one privileged control request to the sensor's or the engine's
// adapter: the service model's, on the unit's control thread.
using PrivilegedChannel = std::function<ControlOutcome(
    ControlTarget target, ULONG code, std::vector<uint8_t> send, size_t receiveSize)>;

// The chip's version text (32 bytes, zero padded); `version` holds the text
// up to its first zero.
ControlOutcome QueryVersion(const PrivilegedChannel& channel, std::string* version);
// The chip's identification or verification time in milliseconds (4 bytes,
// little-endian); `milliseconds` is set only when 4 bytes came back.
ControlOutcome QueryIdentifyTime(const PrivilegedChannel& channel, uint32_t* milliseconds);
ControlOutcome QueryVerifyTime(const PrivilegedChannel& channel, uint32_t* milliseconds);
// Tells the sensor the image size the client wants (`request` as the client
// gives it) and returns the sensor's answer in `received`.
ControlOutcome InformImageSize(const PrivilegedChannel& channel,
                               const std::vector<uint8_t>& request, size_t receiveSize);
// Connects or disconnects the enroll pipe (one byte: 1 connect, 0 disconnect).
ControlOutcome NotifyEnrollPipe(const PrivilegedChannel& channel, bool connect);
// Sends a firmware image to the chip, which checks it before flashing.
ControlOutcome DownloadFirmware(const PrivilegedChannel& channel,
                                const std::vector<uint8_t>& image);

}  // namespace qorhost
