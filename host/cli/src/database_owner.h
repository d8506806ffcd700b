// A template database belongs to the device it was made for: its records stand
// for templates on that chip, and opening it with another device reconciles
// them away (each device deletes the other's templates and records). The
// owner is kept beside the database, in "<database>.device": an id derived from
// the device's key (an HMAC of a fixed label, which tells nothing of the key).
#pragma once

#include <string>

#include "sim/simulated_sensor.h"

namespace wbiohost {

// The id of the device, 32 hex digits.
std::string DeviceIdOf(const qorsim::SimulatedSensor& sensor);

std::string OwnerFileOf(const std::string& database);

// Why `database` may not be used with the device of `deviceId`, or nothing: it
// belongs to another device, or its owner file cannot be read as one. A
// database without an owner file (made before owners were kept, or elsewhere)
// may be used; its first use records the owner.
std::string OwnerRefusal(const std::string& database, const std::string& deviceId);

// Writes the owner file when there is none, or over one (a database made new).
// False with `error` when it cannot.
enum class OwnerFile { KeepExisting, Replace };
bool RecordOwner(const std::string& database, const std::string& deviceId, OwnerFile existing,
                 std::string* error);

}  // namespace wbiohost
