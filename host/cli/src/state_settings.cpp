#include "state_settings.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "whole_file.h"

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

// Far more than the file ever holds: a larger one is not ours.
constexpr size_t kMaximumSettingsBytes = 4096;

}  // namespace

std::string SettingsFileOf(const std::string& stateFolder) {
    return (fs::path(stateFolder) / "settings.json").string();
}

bool LoadStateSettings(const std::string& stateFolder, StateSettings* settings,
                       std::string* error) {
    *settings = StateSettings();
    const std::string file = SettingsFileOf(stateFolder);
    std::error_code missing;
    if (!fs::exists(file, missing) && !missing) {
        return true;
    }
    if (fs::is_directory(file, missing)) {
        *error = "the settings file " + file + " is a folder, not a file";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = "the settings file " + file + " cannot be read";
        return false;
    }
    std::string text(kMaximumSettingsBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaximumSettingsBytes) {
        *error = "the settings file " + file + " is damaged: larger than " +
                 std::to_string(kMaximumSettingsBytes) + " bytes";
        return false;
    }
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object()) {
        *error = "the settings file " + file + " is damaged: not a JSON object";
        return false;
    }
    if (const auto keep = object.find("log_keep"); keep != object.end()) {
        if (!keep->is_number_unsigned() || keep->get<uint64_t>() < 1 ||
            keep->get<uint64_t>() > kMaximumLogKeep) {
            *error = "the settings file " + file +
                     " is damaged: log_keep is not a number from 1 to " +
                     std::to_string(kMaximumLogKeep);
            return false;
        }
        settings->logKeep = keep->get<unsigned>();
    }
    return true;
}

bool SaveStateSettings(const std::string& stateFolder, const StateSettings& settings,
                       std::string* error) {
    const std::string file = SettingsFileOf(stateFolder);
    const WholeFileResult written =
        WriteWholeFile(file, nlohmann::json{{"log_keep", settings.logKeep}}.dump() + "\n");
    switch (written.step) {
        case WholeFileWrite::Done:
            return true;
        case WholeFileWrite::NotWritten:
            *error = "cannot write the settings file " + FreshNameOf(file);
            return false;
        case WholeFileWrite::NotRenamed:
            *error = "cannot replace the settings file " + file + ": " + written.reason;
            return false;
    }
    return false;
}

}  // namespace wbiohost
