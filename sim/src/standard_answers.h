// Answers of the standard biometric requests other than the capture.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/simulated_sensor.h"

namespace qorsim::detail {

// WINBIO_SENSOR_ATTRIBUTES (1580 bytes): the first configured format in its one
// entry, SupportedFormatEntries the number configured.
std::vector<uint8_t> AttributesAnswer(const SimConfig& config);
// WINBIO_BLANK_PAYLOAD (8 bytes), S_OK.
std::vector<uint8_t> ResetAnswer();
// WINBIO_DIAGNOSTICS (20 bytes), S_OK, sensor ready.
std::vector<uint8_t> SensorStatusAnswer();
// WINBIO_SECURE_CONNECTION_DATA and the certificates after it, `size` bytes in all
// (52 or 3359), echoing the parameters' Version and Flags.
std::vector<uint8_t> ConnectionDataAnswer(const WINBIO_SECURE_CONNECTION_PARAMS& params,
                                          uint32_t size, const DeviceKey& key);

}  // namespace qorsim::detail
