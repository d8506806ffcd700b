// A simulated device kept in a state file, so that programs run one after another
// see the same chip, as a real sensor keeps its templates.
//
// The file holds the chip's configuration (device key included) and its template
// slots; captures, an enrollment in progress, faults and the journal are not
// kept. It is written crash-safely (temporary file, flush, rename) through the
// platform's file calls, and it carries a format name, a version and a SHA-256
// of its content: a missing, damaged or foreign file is refused with a clear
// error and never overwritten.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/simulated_sensor.h"

namespace qorsim {

// Creates a new state file for a chip of `config` with no templates. Refuses an
// existing file (false, `error` says so) and a configuration the simulator
// cannot run. The device key is config.deviceKey, or a random one when that is
// all zero.
bool CreateDeviceState(const std::string& path, const SimConfig& config, std::string* error);

// What a state file holds.
struct DeviceState {
    SimConfig config;
    std::vector<TemplateSlot> slots;  // config.slotCount entries
};

// Reads a state file. False with a clear, specific error ("not a simulated-sensor
// state file", "damaged: ...", "written by a newer version ...", or the I/O error)
// for a missing, damaged or foreign file, which is left exactly as it is.
bool ReadDeviceState(const std::string& path, DeviceState* state, std::string* error);

// A simulator over the device kept in `path`: loaded from it, and every change of
// the chip's template slots (a commit, DELETERECORD, SeedTemplate) is saved back
// to it crash-safely before the change takes effect. A failed save leaves the chip
// and the file as they were, and the request fails with the save's Win32 error,
// as a chip whose flash write fails. Null, with `error`, when the file cannot be
// read.
std::unique_ptr<SimulatedSensor> OpenPersistentSensor(const std::string& path, std::string* error);

}  // namespace qorsim
