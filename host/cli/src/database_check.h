// Whether a file can be this device's template database, checked before any
// command opens it: opening reconciles the database with the chip, so a file
// that lost its records (empty, cut short, overwritten) would make the open
// delete every template of this host from the chip.
#pragma once

#include <cstddef>
#include <string>

namespace wbiohost {

// Empty when `path` holds a database of `chipSlots` 124-byte slots whose used
// slots are as the storage adapter writes them; else what is wrong with it.
std::string DatabaseDamage(const std::string& path, size_t chipSlots);

}  // namespace wbiohost
