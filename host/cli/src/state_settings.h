// wbiohost's own settings, kept in the state folder beside the device and the
// database: settings.json, one JSON object ({"log_keep": 100}), private like
// every file of the state folder.
#pragma once

#include <string>

namespace wbiohost {

inline constexpr unsigned kDefaultLogKeep = 100;
inline constexpr unsigned kMaximumLogKeep = 100000;

struct StateSettings {
    unsigned logKeep = kDefaultLogKeep;  // log files kept per adapter, at least 1
};

std::string SettingsFileOf(const std::string& stateFolder);

// The settings of `stateFolder`, the defaults when it has no settings file.
// False with `error` when the file cannot be read or is not one wbiohost wrote
// (too large, not JSON, a value out of range); `settings` then holds the
// defaults.
bool LoadStateSettings(const std::string& stateFolder, StateSettings* settings, std::string* error);

// Writes the settings file whole (a new file renamed over the old one).
bool SaveStateSettings(const std::string& stateFolder, const StateSettings& settings,
                       std::string* error);

}  // namespace wbiohost
