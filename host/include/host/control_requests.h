// The privileged control-unit requests a client of the service may send: the
// sensor adapter's (chip version, image size, enroll pipe) and the engine
// adapter's (identification and verification times, firmware download). The
// adapters pass the buffers to the driver unchanged; these sequences build and
// read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/biometric_unit.h"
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

// The chip's version text (32 bytes, zero padded); `version` holds the text
// up to its first zero.
ControlOutcome QueryVersion(BiometricUnit& unit, std::string* version);
// The chip's identification or verification time in milliseconds (4 bytes,
// little-endian); `milliseconds` is set only when 4 bytes came back.
ControlOutcome QueryIdentifyTime(BiometricUnit& unit, uint32_t* milliseconds);
ControlOutcome QueryVerifyTime(BiometricUnit& unit, uint32_t* milliseconds);
// Tells the sensor the image size the client wants (`request` as the client
// gives it) and returns the sensor's answer in `received`.
ControlOutcome InformImageSize(BiometricUnit& unit, const std::vector<uint8_t>& request,
                               size_t receiveSize);
// Connects or disconnects the enroll pipe (one byte: 1 connect, 0 disconnect).
ControlOutcome NotifyEnrollPipe(BiometricUnit& unit, bool connect);
// Sends a firmware image to the chip, which checks it before flashing.
ControlOutcome DownloadFirmware(BiometricUnit& unit, const std::vector<uint8_t>& image);

}  // namespace qorhost
