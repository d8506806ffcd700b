#include "database_owner.h"

#include <filesystem>
#include <fstream>

#include "identity_text.h"
#include "sim/crypto.h"
#include "whole_file.h"

namespace wbiohost {

namespace {

namespace fs = std::filesystem;

constexpr char kLabel[] = "wbiohost template database owner";
constexpr char kLinePrefix[] = "device ";
constexpr size_t kIdDigits = 32;
// An owner file is one short line; anything longer is not one.
constexpr std::streamsize kMostBytes = 256;

// The id in an owner file, or empty when the file holds none.
std::string ReadOwner(const std::string& path, bool* readable) {
    std::ifstream in(path, std::ios::binary);
    *readable = static_cast<bool>(in);
    std::string text(static_cast<size_t>(kMostBytes), '\0');
    in.read(text.data(), kMostBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    const std::string prefix = kLinePrefix;
    if (text.size() != prefix.size() + kIdDigits + 1 ||
        text.compare(0, prefix.size(), prefix) != 0 || text.back() != '\n') {
        return std::string();
    }
    const std::string id = text.substr(prefix.size(), kIdDigits);
    return id.find_first_not_of("0123456789abcdef") == std::string::npos ? id : std::string();
}

}  // namespace

std::string DeviceIdOf(const qorsim::SimulatedSensor& sensor) {
    const qorsim::DeviceKey& key = sensor.Config().deviceKey;
    const qorsim::crypto::Digest digest =
        qorsim::crypto::HmacSha256(key.data(), key.size(), kLabel, sizeof kLabel - 1);
    return HexText(digest.data(), kIdDigits / 2);
}

std::string OwnerFileOf(const std::string& database) {
    return database + ".device";
}

std::string OwnerRefusal(const std::string& database, const std::string& deviceId) {
    const std::string path = OwnerFileOf(database);
    std::error_code error;
    if (!fs::exists(path, error)) {
        return std::string();
    }
    bool readable = false;
    const std::string owner = ReadOwner(path, &readable);
    if (owner.empty()) {
        return "the owner file " + path + (readable ? " is damaged" : " cannot be read") +
               ": which device the template database " + database +
               " belongs to is unknown. Nothing was changed";
    }
    if (owner != deviceId) {
        return "the template database " + database + " belongs to another device (" + owner +
               "; this one is " + deviceId +
               "): opening it here would delete that device's records, and this device's "
               "templates that it has no record of. Nothing was changed";
    }
    return std::string();
}

bool RecordOwner(const std::string& database, const std::string& deviceId, OwnerFile existing,
                 std::string* error) {
    const std::string path = OwnerFileOf(database);
    std::error_code ignored;
    if (existing == OwnerFile::KeepExisting && fs::exists(path, ignored)) {
        return true;
    }
    const WholeFileResult written = WriteWholeFile(path, kLinePrefix + deviceId + '\n');
    if (written.step == WholeFileWrite::Done) {
        return true;
    }
    *error = "cannot write the owner file " + path +
             (written.reason.empty() ? std::string() : " (" + written.reason + ")");
    return false;
}

}  // namespace wbiohost
