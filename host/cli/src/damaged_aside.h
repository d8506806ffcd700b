// A damaged template database moved aside, never deleted: whatever it still
// holds may be wanted later, and a new database can then be made in its place.
#pragma once

#include <string>

namespace wbiohost {

// Renames `database` (and its owner file) to "<database>.damaged-YYYYMMDDhhmmss"
// (with "-N" when that name is taken): no file is overwritten. The new name,
// or empty with `error`.
std::string MoveDamagedAside(const std::string& database, std::string* error);

}  // namespace wbiohost
