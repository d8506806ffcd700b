#include "state_document.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/crypto.h"

namespace qorsim::detail {
namespace {

using nlohmann::json;

// GETVERSION answers 32 bytes that always end in a zero.
constexpr size_t kMaxVersionText = 31;
// DELETERECORD's slot byte 0xFF means "all": the last slot is 254.
constexpr unsigned kMaxSlots = 255;
// Applied to the raw list before its entries are converted, and again in ConfigProblem, which also
// refuses an empty list.
constexpr size_t kMaxFormats = 64;

const char* const kForeign = "not a simulated-sensor state file";
// Our documents nest four levels deep; the bound keeps a hostile file from
// driving the parser's and the value's recursion through the stack.
constexpr size_t kMaxNesting = 32;

// True when no array or object in `text` lies deeper than kMaxNesting, counted
// outside strings before anything parses it.
bool NestingWithinBound(const std::string& text) {
    // Counts open brackets without matching their kinds, because the parser reports mismatches
    // later. Thirty-two nested lists pass and the thirty-third opening bracket fails.
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string and
            // brackets after it are still ignored. A backslash at the very end of the text simply
            // ends the loop.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test above keeps a stray closing bracket from wrapping the unsigned
            // counter.
            --depth;
        }
    }
    return true;
}

// Whether `text` is one of our files, however damaged: it names our format,
// or (the name itself hit) it still carries the sections only our files have.
bool OursThoughDamaged(const std::string& text) {
    if (text.find(kStateFormatName) != std::string::npos) {
        return true;
    }
    for (const char* section : {"\"sha256\"", "\"config\"", "\"slots\""}) {
        if (text.find(section) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// A reason the document cannot be taken, thrown only inside this file.
struct Damage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes the high half of each byte first, in lower case: 0x0F becomes "0f".
std::string Hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Returns -1 for anything that is not a hexadecimal digit. Upper case is accepted although Hex
// writes lower case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string Sha256Hex(const std::string& text) {
    const crypto::Digest digest = crypto::Sha256(text.data(), text.size());
    return Hex(digest.data(), digest.size());
}

// The returned reference points into the document, so it is valid only while that lives. The
// object test comes first to give the right reason: find on a list would just report the field as
// missing.
const json& Field(const json& object, const char* name) {
    if (!object.is_object()) {
        throw Damage("an entry that should be an object is not");
    }
    const auto it = object.find(name);
    if (it == object.end()) {
        throw Damage(std::string("\"") + name + "\" is missing");
    }
    return *it;
}

// The type test refuses -1, 2.0 and quoted numbers before any conversion takes place. The maximum
// is inclusive, and callers pass the largest value of their target type, so their narrowing casts
// lose nothing.
uint64_t Unsigned(const json& object, const char* name, uint64_t max) {
    const json& value = Field(object, name);
    if (!value.is_number_unsigned() || value.get<uint64_t>() > max) {
        throw Damage(std::string("\"") + name + "\" is not a number from 0 to " +
                     std::to_string(max));
    }
    return value.get<uint64_t>();
}

uint8_t Byte(const json& object, const char* name) {
    return static_cast<uint8_t>(Unsigned(object, name, 0xFF));
}

bool Boolean(const json& object, const char* name) {
    const json& value = Field(object, name);
    if (!value.is_boolean()) {
        throw Damage(std::string("\"") + name + "\" is not true or false");
    }
    return value.get<bool>();
}

// The text must have exactly 2 * N characters, 32 for a 16-byte value, which keeps both indexes in
// the loop within it. The string is read through a pointer into the document, not copied.
template <size_t N>
std::array<uint8_t, N> Bytes(const json& object, const char* name) {
    const json& value = Field(object, name);
    const std::string* text = value.is_string() ? value.get_ptr<const std::string*>() : nullptr;
    std::array<uint8_t, N> bytes{};
    if (text == nullptr || text->size() != N * 2) {
        throw Damage(std::string("\"") + name + "\" is not " + std::to_string(N) +
                     " bytes in hexadecimal");
    }
    for (size_t i = 0; i < N; ++i) {
        const int high = HexDigit((*text)[2 * i]);
        const int low = HexDigit((*text)[2 * i + 1]);
        if (high < 0 || low < 0) {
            throw Damage(std::string("\"") + name + "\" is not hexadecimal");
        }
        // The shift binds tighter than the or: "a3" gives 10 and 3, hence 0xA3.
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return bytes;
}

template <size_t N>
std::string HexOf(const std::array<uint8_t, N>& bytes) {
    return Hex(bytes.data(), N);
}

// The key names form a contract with DecodeConfig, which requires each of them. A key added on
// both sides makes existing files of the same format version fail as incomplete, so such a change
// needs a new version and a way to read the old one.
json EncodeConfig(const SimConfig& config) {
    json formats = json::array();
    for (const WINBIO_REGISTERED_FORMAT& format : config.supportedFormats) {
        formats.push_back({{"owner", format.Owner}, {"type", format.Type}});
    }
    return {
        {"enrollCount", config.enrollCount},
        {"slotCount", config.slotCount},
        {"hostUuidFlag", config.hostUuidFlag},
        {"hostUuid", HexOf(config.hostUuid)},
        {"supportedFormats", formats},
        {"secureConnectionMode", config.secureConnectionMode},
        {"firmwareVersion", config.version},
        {"identifyTimeMs", config.identifyTimeMs},
        {"verifyTimeMs", config.verifyTimeMs},
        {"deviceKey", HexOf(config.deviceKey)},
        {"unsupported",
         {{"getEnrollNum", config.getEnrollNumUnsupported},
          {"deleteAll", config.deleteAllUnsupported},
          {"notifySensorMode", config.notifySensorModeUnsupported},
          {"getFwTemplate", config.getFwTemplateUnsupported}}},
    };
}

// Checks only that each value is present and has the right type and width. Limits such as a slot
// count above zero are left to ConfigProblem, which must run before the result is used.
SimConfig DecodeConfig(const json& object) {
    SimConfig config;
    config.enrollCount = Byte(object, "enrollCount");
    config.slotCount = Byte(object, "slotCount");
    config.hostUuidFlag = Boolean(object, "hostUuidFlag");
    config.hostUuid = Bytes<16>(object, "hostUuid");
    const json& formats = Field(object, "supportedFormats");
    if (!formats.is_array() || formats.size() > kMaxFormats) {
        throw Damage("\"supportedFormats\" is not a list of at most " +
                     std::to_string(kMaxFormats) + " formats");
    }
    // Drops any formats a fresh SimConfig starts with, so that the list holds exactly the file's
    // entries.
    config.supportedFormats.clear();
    for (const json& format : formats) {
        config.supportedFormats.push_back({static_cast<USHORT>(Unsigned(format, "owner", 0xFFFF)),
                                           static_cast<USHORT>(Unsigned(format, "type", 0xFFFF))});
    }
    config.secureConnectionMode = Byte(object, "secureConnectionMode");
    const json& version = Field(object, "firmwareVersion");
    if (!version.is_string()) {
        throw Damage("\"firmwareVersion\" is not text");
    }
    config.version = version.get<std::string>();
    config.identifyTimeMs = static_cast<uint32_t>(Unsigned(object, "identifyTimeMs", 0xFFFFFFFFu));
    config.verifyTimeMs = static_cast<uint32_t>(Unsigned(object, "verifyTimeMs", 0xFFFFFFFFu));
    config.deviceKey = Bytes<32>(object, "deviceKey");
    const json& unsupported = Field(object, "unsupported");
    config.getEnrollNumUnsupported = Boolean(unsupported, "getEnrollNum");
    config.deleteAllUnsupported = Boolean(unsupported, "deleteAll");
    config.notifySensorModeUnsupported = Boolean(unsupported, "notifySensorMode");
    config.getFwTemplateUnsupported = Boolean(unsupported, "getFwTemplate");
    return config;
}

// The number is the slot's position in the vector. Writing it out lets the decoder place entries
// correctly whatever their order in the list.
json EncodeSlot(size_t number, const TemplateSlot& slot) {
    return {
        {"slot", number},
        {"inUse", slot.inUse},
        {"kind", slot.kind},
        {"subFactor", slot.subFactor},
        {"identity", HexOf(slot.identity)},
        {"hostUuid", HexOf(slot.hostUuid)},
        {"finger", slot.finger},
    };
}

// Equal length, numbers in range and no repeats together prove that each slot is filled exactly
// once. For three slots the order 2, 0, 1 is accepted, while 0, 1, 1 fails at the third entry.
std::vector<TemplateSlot> DecodeSlots(const json& list, size_t slotCount) {
    if (!list.is_array()) {
        throw Damage("\"slots\" is not a list");
    }
    if (list.size() != slotCount) {
        throw Damage(std::to_string(list.size()) + " slots listed for a chip of " +
                     std::to_string(slotCount) + " slots");
    }
    std::vector<TemplateSlot> slots(slotCount);
    std::vector<bool> seen(slotCount, false);
    for (const json& entry : list) {
        // The wide limit lets a number such as 300 reach the next test, whose message names the
        // chip's slot count. That test must precede the indexing of both vectors.
        const uint64_t number = Unsigned(entry, "slot", std::numeric_limits<uint32_t>::max());
        if (number >= slotCount) {
            throw Damage("slot " + std::to_string(number) + " is beyond the chip's " +
                         std::to_string(slotCount) + " slots");
        }
        if (seen[number]) {
            throw Damage("slot " + std::to_string(number) + " is listed twice");
        }
        seen[number] = true;
        TemplateSlot& slot = slots[number];
        slot.inUse = Boolean(entry, "inUse");
        slot.kind = Byte(entry, "kind");
        slot.subFactor = Byte(entry, "subFactor");
        slot.identity = Bytes<32>(entry, "identity");
        slot.hostUuid = Bytes<16>(entry, "hostUuid");
        slot.finger = static_cast<uint32_t>(Unsigned(entry, "finger", 0xFFFFFFFFu));
    }
    return slots;
}

// The checksum covers the whole document but the checksum itself, in the
// library's compact form, so any change of content is seen and a change of
// layout alone (spaces, key order) is not.
std::string ChecksumOf(json document) {
    // The document is passed by value, so erasing leaves the caller's copy intact. When encoding
    // there is no checksum yet and the erase does nothing; when decoding it removes the stored
    // one, so both sides hash the same content.
    document.erase("sha256");
    return Sha256Hex(document.dump());
}

// Returns false in every case, so a caller can store the reason and fail in one statement. A null
// error means the caller does not want the reason.
bool Refuse(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

}  // namespace

// Reports the first problem found. DecodeDeviceState also applies it to what it read, since a
// matching checksum says nothing about whether the values are usable.
std::string ConfigProblem(const SimConfig& config) {
    if (config.slotCount == 0 || config.slotCount > kMaxSlots) {
        return "the slot count must be 1 to " + std::to_string(kMaxSlots);
    }
    if (config.enrollCount == 0) {
        return "the enroll count must be at least 1";
    }
    if (config.supportedFormats.empty() || config.supportedFormats.size() > kMaxFormats) {
        return "the chip needs 1 to " + std::to_string(kMaxFormats) + " supported formats";
    }
    // The dump is made only for its exception: by default the library throws when a string is not
    // valid UTF-8.
    try {
        // The file is UTF-8 JSON: a version text that is not UTF-8 cannot be written.
        (void)json(config.version).dump();
    } catch (const json::exception&) {
        return "the version text must be UTF-8";
    }
    // The limit counts bytes, not characters: sixteen two-byte characters take 32 bytes and are
    // refused.
    if (config.version.size() > kMaxVersionText || config.version.find('\0') != std::string::npos) {
        return "the version text must be at most " + std::to_string(kMaxVersionText) +
               " bytes, without a zero byte";
    }
    return {};
}

// Needs a configuration that passes ConfigProblem, because a version text that is not UTF-8 makes
// the dump throw. The slot vector must also be slotCount long, or DecodeDeviceState will refuse
// the result.
std::string EncodeDeviceState(const DeviceState& state) {
    json slots = json::array();
    for (size_t i = 0; i < state.slots.size(); ++i) {
        slots.push_back(EncodeSlot(i, state.slots[i]));
    }
    const json config = EncodeConfig(state.config);
    // Plain json keeps its keys sorted, and the decoder parses into the same type, so both compute
    // the hash over identical text.
    const json content = {
        {"format", kStateFormatName},
        {"version", kStateFormatVersion},
        {"config", config},
        {"slots", slots},
    };
    // Written with the format name first, so that the file says what it is at
    // its top; the checksum does not depend on the order.
    const nlohmann::ordered_json document = {
        {"format", kStateFormatName},
        {"version", kStateFormatVersion},
        {"sha256", ChecksumOf(content)},
        {"config", nlohmann::ordered_json::parse(config.dump())},
        {"slots", nlohmann::ordered_json::parse(slots.dump())},
    };
    // The indentation and the final newline are layout only; the checksum was taken over the
    // compact form.
    return document.dump(2) + "\n";
}

bool DecodeDeviceState(const std::string& text, DeviceState* state, std::string* error) {
    if (text.empty()) {
        return Refuse(error, "damaged: the file is empty");
    }
    if (text.size() > kMaxStateFileSize) {
        return Refuse(error, std::string(kForeign) + " (larger than any state file)");
    }
    // Something of ours that does not parse is cut or corrupted, not foreign.
    const bool namesFormat = OursThoughDamaged(text);
    if (!NestingWithinBound(text)) {
        return Refuse(error, std::string(namesFormat ? "damaged" : kForeign) +
                                 ": nested more than " + std::to_string(kMaxNesting) +
                                 " levels deep");
    }
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return Refuse(error, namesFormat ? "damaged: not valid JSON" : kForeign);
    }
    const auto format = document.is_object() ? document.find("format") : document.end();
    if (!document.is_object() || format == document.end() || *format != kStateFormatName) {
        return Refuse(error, document.is_object() && namesFormat
                                 ? "damaged: the format name is missing or altered"
                                 : kForeign);
    }
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_unsigned() ||
        version->get<uint64_t>() == 0) {
        return Refuse(error, "damaged: the format version is missing or not a number");
    }
    if (version->get<uint64_t>() > static_cast<uint64_t>(kStateFormatVersion)) {
        return Refuse(error, "written by a newer version (format version " +
                                 std::to_string(version->get<uint64_t>()) +
                                 "; this program reads up to " +
                                 std::to_string(kStateFormatVersion) + ")");
    }
    try {
        const auto checksum = document.find("sha256");
        if (checksum == document.end() || !checksum->is_string()) {
            throw Damage("the checksum is missing");
        }
        if (*checksum != ChecksumOf(document)) {
            throw Damage("the checksum does not match the content");
        }
        DeviceState decoded;
        decoded.config = DecodeConfig(Field(document, "config"));
        if (const std::string problem = ConfigProblem(decoded.config); !problem.empty()) {
            throw Damage(problem);
        }
        decoded.slots = DecodeSlots(Field(document, "slots"), decoded.config.slotCount);
        *state = std::move(decoded);
        return true;
    } catch (const Damage& damage) {
        return Refuse(error, std::string("damaged: ") + damage.what());
    }
}

}  // namespace qorsim::detail
