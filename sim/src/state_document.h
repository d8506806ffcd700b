// The state file's content: a JSON document that names its format and version
// and carries a SHA-256 of the rest, so a foreign file, a newer one and a
// damaged one are each told apart and none is half-loaded.
#pragma once

#include <string>

#include "sim/device_state.h"

namespace qorsim::detail {

inline constexpr const char* kStateFormatName = "qorsim-device-state";
inline constexpr int kStateFormatVersion = 1;
// No state file comes near this size (255 slots of a few hundred bytes each).
inline constexpr size_t kMaxStateFileSize = 1u << 20;

// Why the simulator cannot run a chip of `config`; empty when it can.
std::string ConfigProblem(const SimConfig& config);

// The file's text for `state` (whose configuration has no problem).
std::string EncodeDeviceState(const DeviceState& state);

// The state held by `text`, or false with the reason ("not a simulated-sensor
// state file", "damaged: ...", "written by a newer version ...").
bool DecodeDeviceState(const std::string& text, DeviceState* state, std::string* error);

}  // namespace qorsim::detail
