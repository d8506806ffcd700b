// The state file itself: what CreateDeviceState writes and ReadDeviceState gives
// back, and every kind of damaged or foreign file refused with its own message
// and left byte for byte as it was.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "sim/device_state.h"
#include "sim_test_support.h"
#include "state_folder.h"
#include "winplat_host.h"

namespace {

using nlohmann::json;
using simtest::ReadBytes;
using simtest::StateFolder;
using simtest::WriteBytes;

// Writes two lower-case digits for each digest byte, high half first, so 0x5A becomes 5a and a
// SHA-256 digest becomes 64 characters. The case matters, because the result is stored as text in
// the document.
std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

// A document changed by hand and given a checksum that fits again, so that only
// the change itself can make it unacceptable.
std::string Resealed(const std::string& text, const std::function<void(json&)>& change) {
    json document = json::parse(text);
    change(document);
    // The checksum cannot cover itself, so the old one goes before the rest is hashed. The hash is
    // taken over the compact dump with its keys sorted, not over the indented text returned below,
    // which is why spacing and key order do not affect it.
    document.erase("sha256");
    document["sha256"] = Sha256Hex(document.dump());
    return document.dump(2);
}

// Flips the bits of the mask in one byte and keeps the length: the digit 7 (0x37) with mask 1
// becomes 6 (0x36), so the JSON stays well formed. A position past the end throws instead of
// returning the text unchanged.
std::string FlipByteAt(std::string text, size_t at, uint8_t mask) {
    text.at(at) = static_cast<char>(text.at(at) ^ mask);
    return text;
}

// The key is set to a fixed value because a key left at zero is replaced by a random one on
// creation. Fields not set here keep the defaults of SimConfig.
qorsim::SimConfig FourSlotChip() {
    qorsim::SimConfig config;
    config.slotCount = 4;
    config.deviceKey.fill(0x5A);
    return config;
}

// A good state file of a four-slot chip with one template (finger 77) in slot 1.
std::string GoodStateFile(const StateFolder& folder) {
    const std::string path = folder.File("good.json");
    std::string error;
    EXPECT_TRUE(qorsim::CreateDeviceState(path, FourSlotChip(), &error)) << error;
    {
        // The inner block destroys the sensor before the file is read below, so the returned bytes
        // are those of a device no longer open.
        auto sensor = qorsim::OpenPersistentSensor(path, &error);
        EXPECT_TRUE(sensor) << error;
        qorsim::TemplateSlot entry;
        entry.inUse = true;
        entry.subFactor = 3;
        entry.identity = simtest::AccountSid(1001);
        entry.finger = 77;
        EXPECT_EQ(sensor->SeedTemplate(1, entry), 0u);
    }
    return ReadBytes(path);
}

// One way to spoil a good file. The make function gets the good bytes and returns what is written
// to disk, so a row may alter them or ignore them. The message needs to occur somewhere in the
// error, not to be all of it.
struct RefusedFile {
    const char* name;
    std::function<std::string(const std::string& good)> make;
    const char* message;  // what the error says
};

// Rows that edit raw bytes leave the old checksum in place and show what is noticed before or by
// the checksum. Rows that go through Resealed carry a fitting checksum, so they reach the checks
// on version, slots and single fields. A new row for a field check has to be resealed too, or the
// checksum error would hide it.
const RefusedFile kRefusedFiles[] = {
    {"Empty", [](const std::string&) { return std::string(); }, "damaged: the file is empty"},
    {"CutInHalf", [](const std::string& good) { return good.substr(0, good.size() / 2); },
     "damaged: not valid JSON"},
    {"LastBraceMissing", [](const std::string& good) { return good.substr(0, good.rfind('}')); },
     "damaged: not valid JSON"},
    {"FingerDigitFlipped",
     [](const std::string& good) { return FlipByteAt(good, good.find("\"finger\": 77") + 10, 1); },
     "damaged: the checksum does not match the content"},
    {"ChecksumDigitFlipped",
     [](const std::string& good) { return FlipByteAt(good, good.find("\"sha256\": \"") + 11, 1); },
     "damaged: the checksum does not match the content"},
    {"OpeningBraceFlipped", [](const std::string& good) { return FlipByteAt(good, 0, 0x40); },
     "damaged: not valid JSON"},
    // The header's first bytes hit: still ours, so damaged, not foreign.
    {"FormatNameByteFlipped",
     [](const std::string& good) { return FlipByteAt(good, good.find("qorsim-device-state"), 1); },
     "damaged: the format name is missing or altered"},
    {"FormatKeyByteFlipped",
     [](const std::string& good) { return FlipByteAt(good, good.find("\"format\"") + 2, 1); },
     "damaged: the format name is missing or altered"},
    {"FormatNameCutAndUnparsable",
     [](const std::string& good) {
         // Losing six bytes leaves -device-state as the format name, and halving the text makes it
         // unparsable as well. The file must still be recognised as a damaged state file rather
         // than a foreign one.
         std::string cut = good;
         cut.erase(cut.find("qorsim-device-state"), 6);
         return cut.substr(0, cut.size() / 2);
     },
     "damaged: not valid JSON"},
    {"AnotherFormat",
     [](const std::string&) { return std::string(R"({"format": "photo-album", "version": 1})"); },
     "not a simulated-sensor state file"},
    {"NoFormatName", [](const std::string&) { return std::string(R"({"slots": []})"); },
     "not a simulated-sensor state file"},
    {"JsonList", [](const std::string&) { return std::string("[1, 2, 3]\n"); },
     "not a simulated-sensor state file"},
    {"Binary", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
     "not a simulated-sensor state file"},
    {"FarTooLarge", [](const std::string& good) { return good + std::string(2u << 20, ' '); },
     "not a simulated-sensor state file (larger than any state file)"},
    {"NewerVersion",
     [](const std::string& good) { return Resealed(good, [](json& d) { d["version"] = 2; }); },
     "written by a newer version (format version 2; this program reads up to 1)"},
    {"VersionZero",
     [](const std::string& good) { return Resealed(good, [](json& d) { d["version"] = 0; }); },
     "damaged: the format version is missing or not a number"},
    {"VersionAsText",
     [](const std::string& good) { return Resealed(good, [](json& d) { d["version"] = "1"; }); },
     "damaged: the format version is missing or not a number"},
    {"ChecksumMissing",
     [](const std::string& good) {
         // Resealed would put a checksum back, so this row removes the field and dumps the
         // document itself.
         json d = json::parse(good);
         d.erase("sha256");
         return d.dump(2);
     },
     "damaged: the checksum is missing"},
    {"FewerSlotsThanTheCount",
     [](const std::string& good) { return Resealed(good, [](json& d) { d["slots"].erase(3); }); },
     "damaged: 3 slots listed for a chip of 4 slots"},
    {"MoreSlotsThanTheCount",
     [](const std::string& good) {
         // The four entries stay and only the count shrinks, which is the mismatch of the row
         // before seen from the other side.
         return Resealed(good, [](json& d) { d["config"]["slotCount"] = 3; });
     },
     "damaged: 4 slots listed for a chip of 3 slots"},
    {"SlotNumberBeyondTheChip",
     [](const std::string& good) {
         // The list keeps its four entries, so it agrees with the slot count and only the number 9
         // is at fault.
         return Resealed(good, [](json& d) { d["slots"][2]["slot"] = 9; });
     },
     "damaged: slot 9 is beyond the chip's 4 slots"},
    {"SlotListedTwice",
     [](const std::string& good) {
         // The third entry takes the number that the second already has. Both the count and the
         // range still fit, so only the check for repeats can refuse it.
         return Resealed(good, [](json& d) { d["slots"][2]["slot"] = 1; });
     },
     "damaged: slot 1 is listed twice"},
    {"SlotNumberNegative",
     [](const std::string& good) {
         // A negative slot is reported as not being a number, unlike 9 above, which is reported as
         // beyond the chip.
         return Resealed(good, [](json& d) { d["slots"][2]["slot"] = -2; });
     },
     "damaged: \"slot\" is not a number"},
    {"SlotsNotAList",
     [](const std::string& good) {
         // An empty object is valid JSON and can be iterated like a list, so the type has to be
         // checked before the entries are counted.
         return Resealed(good, [](json& d) { d["slots"] = json::object(); });
     },
     "damaged: \"slots\" is not a list"},
    {"IdentityNotHexadecimal",
     [](const std::string& good) {
         // 64 characters are the right length for a 32-byte identity, so the digits alone are
         // wrong.
         return Resealed(good, [](json& d) { d["slots"][1]["identity"] = std::string(64, 'z'); });
     },
     "damaged: \"identity\" is not hexadecimal"},
    {"DeviceKeyTooShort",
     [](const std::string& good) {
         // These are valid hexadecimal digits but only two bytes, so the length check is what
         // refuses them.
         return Resealed(good, [](json& d) { d["config"]["deviceKey"] = "5a5a"; });
     },
     "damaged: \"deviceKey\" is not 32 bytes in hexadecimal"},
    {"EnrollCountBeyondAByte",
     [](const std::string& good) {
         // Cut down to a byte, 300 would become 44 and look like a plausible count, so the range
         // must be checked before the value is narrowed.
         return Resealed(good, [](json& d) { d["config"]["enrollCount"] = 300; });
     },
     "damaged: \"enrollCount\" is not a number from 0 to 255"},
    {"FingerNegative",
     [](const std::string& good) {
         // Converted to 32 bits without a check, -1 would become 4294967295, the highest number
         // allowed. The changed entry is the one that holds finger 77.
         return Resealed(good, [](json& d) { d["slots"][1]["finger"] = -1; });
     },
     "damaged: \"finger\" is not a number from 0 to 4294967295"},
    {"FlagAsNumber",
     [](const std::string& good) {
         // The number 1 does not stand in for true; flags must be JSON booleans.
         return Resealed(good, [](json& d) { d["config"]["hostUuidFlag"] = 1; });
     },
     "damaged: \"hostUuidFlag\" is not true or false"},
    {"FieldMissing",
     [](const std::string& good) {
         // The field lies two objects deep, and the error gives only its own name, not the path to
         // it.
         return Resealed(good, [](json& d) { d["config"]["unsupported"].erase("deleteAll"); });
     },
     "damaged: \"deleteAll\" is missing"},
    {"NoSlotsAtAll",
     [](const std::string& good) {
         // Count and list are changed together so that they agree, and the refusal comes from the
         // zero count rather than from a mismatch.
         return Resealed(good, [](json& d) {
             d["config"]["slotCount"] = 0;
             d["slots"] = json::array();
         });
     },
     "damaged: the slot count must be 1 to 255"},
    // 400,000 levels in 800 KB, under the size bound: refused before any parse
    // (it once overflowed the stack), whether or not it names our format.
    {"NestedDeepAsAList",
     [](const std::string&) { return std::string(400000, '[') + std::string(400000, ']'); },
     "not a simulated-sensor state file: nested more than 32 levels deep"},
    {"NestedDeepInsideOurFormat",
     [](const std::string& good) {
         // The text to find is ten characters long, so the brackets go in right after the opening
         // bracket of the list, as its first element. The old checksum no longer fits, yet the
         // depth is what gets reported, so it is checked first.
         std::string deep = good;
         const size_t slots = deep.find("\"slots\": [") + 10;
         deep.insert(slots, std::string(200000, '[') + std::string(200000, ']') + ",");
         return deep;
     },
     "damaged: nested more than 32 levels deep"},
    {"DeepBracketsInsideAStringDoNotCount",
     [](const std::string& good) {
         // The string holds 40 brackets, more than the 32 levels allowed. If brackets inside
         // strings were counted, the nesting message would appear; instead the text is refused for
         // being 40 bytes long.
         return Resealed(good,
                         [](json& d) { d["config"]["firmwareVersion"] = std::string(40, '['); });
     },
     "damaged: the version text must be at most 31 bytes"},
    {"VersionTextTooLong",
     [](const std::string& good) {
         // 32 bytes is one more than the longest text accepted, so this tests the limit itself.
         return Resealed(good,
                         [](json& d) { d["config"]["firmwareVersion"] = std::string(32, 'v'); });
     },
     "damaged: the version text must be at most 31 bytes"},
};

// GoogleTest finds this function through the type of its argument, so it must stay in the same
// namespace as RefusedFile.
void PrintTo(const RefusedFile& file, std::ostream* out) {
    *out << file.name;
}

class RefusedStateFile : public testing::TestWithParam<RefusedFile> {};

// Runs all three entry points on the same spoiled file: reading and opening must give the reason
// from the table, and creating must refuse to overwrite. The comparisons at the end then cover
// whatever any of the three did to the folder.
TEST_P(RefusedStateFile, IsRefusedWithItsReasonAndLeftAsItWas) {
    StateFolder folder;
    const std::string good = GoodStateFile(folder);
    const std::string path = folder.File("device.json");
    const std::string bytes = GetParam().make(good);
    WriteBytes(path, bytes);
    // Taken after the spoiled file is written and before the first call, so a temporary or backup
    // file left by any of the calls shows up as a difference. The good file is in the same folder
    // and is part of both listings.
    const std::string listing = folder.Listing();

    std::string error;
    qorsim::DeviceState state;
    EXPECT_FALSE(qorsim::ReadDeviceState(path, &state, &error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;

    // Cleared before each further call, so that a message left by the previous one cannot satisfy
    // the next check.
    error.clear();
    EXPECT_FALSE(qorsim::OpenPersistentSensor(path, &error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;

    error.clear();
    // Creation is refused because the file exists, whatever it contains; even an empty or foreign
    // file is not replaced.
    EXPECT_FALSE(qorsim::CreateDeviceState(path, FourSlotChip(), &error));
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;

    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(folder.Listing(), listing);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs each to be
// unique, which binds the name field of every row.
INSTANTIATE_TEST_SUITE_P(Files, RefusedStateFile, testing::ValuesIn(kRefusedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateFile, LayoutAloneDoesNotMatter) {
    // Spaces and key order are not content: a file tidied by hand still reads.
    StateFolder folder;
    const std::string path = folder.File("device.json");
    const json good = json::parse(GoodStateFile(folder));
    // The text differs from the stored form but the checksum is carried over unchanged. It still
    // fits, because it covers the parsed content and not the bytes of the file.
    WriteBytes(path, good.dump());  // compact, keys sorted
    std::string error;
    qorsim::DeviceState state;
    ASSERT_TRUE(qorsim::ReadDeviceState(path, &state, &error)) << error;
    EXPECT_EQ(state.slots.at(1).finger, 77u);
}

// Writes a configuration and reads it back field by field. The two times, the two counts and the
// two formats differ from each other, so fields swapped on either side would be noticed.
TEST(StateFile, CreateKeepsEveryConfigurationFieldAndStartsEmpty) {
    StateFolder folder;
    qorsim::SimConfig config;
    config.enrollCount = 5;
    config.slotCount = 7;
    config.hostUuidFlag = true;
    config.hostUuid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    config.supportedFormats = {{0x001B, 0x0401}, {0x0101, 0x0002}};
    config.secureConnectionMode = 2;
    config.version = "Chip 7.7";
    config.identifyTimeMs = 333;
    config.verifyTimeMs = 222;
    // The key bytes run from 1 upwards and all differ, so a byte lost or out of place shows in the
    // comparison. The key is also not zero, so it has to be kept as given.
    for (size_t i = 0; i < config.deviceKey.size(); ++i) {
        config.deviceKey[i] = static_cast<uint8_t>(i + 1);
    }
    config.getEnrollNumUnsupported = true;
    config.deleteAllUnsupported = true;
    config.notifySensorModeUnsupported = true;
    config.getFwTemplateUnsupported = true;

    const std::string path = folder.File("device.json");
    std::string error;
    ASSERT_TRUE(qorsim::CreateDeviceState(path, config, &error)) << error;
    qorsim::DeviceState state;
    ASSERT_TRUE(qorsim::ReadDeviceState(path, &state, &error)) << error;

    const qorsim::SimConfig& read = state.config;
    EXPECT_EQ(read.enrollCount, 5);
    EXPECT_EQ(read.slotCount, 7);
    EXPECT_TRUE(read.hostUuidFlag);
    EXPECT_EQ(read.hostUuid, config.hostUuid);
    ASSERT_EQ(read.supportedFormats.size(), 2u);
    EXPECT_EQ(read.supportedFormats[1].Owner, 0x0101);
    EXPECT_EQ(read.supportedFormats[1].Type, 0x0002);
    EXPECT_EQ(read.secureConnectionMode, 2);
    EXPECT_EQ(read.version, "Chip 7.7");
    EXPECT_EQ(read.identifyTimeMs, 333u);
    EXPECT_EQ(read.verifyTimeMs, 222u);
    EXPECT_EQ(read.deviceKey, config.deviceKey);
    EXPECT_TRUE(read.getEnrollNumUnsupported);
    EXPECT_TRUE(read.deleteAllUnsupported);
    EXPECT_TRUE(read.notifySensorModeUnsupported);
    EXPECT_TRUE(read.getFwTemplateUnsupported);
    // A new device lists all seven slots, each equal to a default TemplateSlot, rather than an
    // empty list.
    EXPECT_EQ(state.slots, std::vector<qorsim::TemplateSlot>(7));
    // Nothing but the state file itself may remain in the folder after creation.
    EXPECT_EQ(folder.Listing(), "device.json");
}

TEST(StateFile, AnAllZeroKeyIsReplacedByARandomOneForEachDevice) {
    StateFolder folder;
    std::string error;
    qorsim::DeviceState first;
    qorsim::DeviceState second;
    ASSERT_TRUE(qorsim::CreateDeviceState(folder.File("a.json"), {}, &error)) << error;
    ASSERT_TRUE(qorsim::CreateDeviceState(folder.File("b.json"), {}, &error)) << error;
    ASSERT_TRUE(qorsim::ReadDeviceState(folder.File("a.json"), &first, &error)) << error;
    ASSERT_TRUE(qorsim::ReadDeviceState(folder.File("b.json"), &second, &error)) << error;
    EXPECT_NE(first.config.deviceKey, qorsim::DeviceKey{});
    // The second device is there for this line: one fixed replacement key would pass the check
    // above but fail here.
    EXPECT_NE(first.config.deviceKey, second.config.deviceKey);
}

TEST(StateFile, CreateRefusesAChipTheSimulatorCannotRun) {
    struct Case {
        const char* name;
        std::function<void(qorsim::SimConfig&)> change;
        const char* message;
    };
    // Each row makes one change to a default configuration. The text with a zero byte is given its
    // length of 3, because the constructor without a length would stop at the zero and produce a
    // valid version.
    const Case cases[] = {
        {"no slots", [](auto& c) { c.slotCount = 0; }, "the slot count must be 1 to 255"},
        {"no captures", [](auto& c) { c.enrollCount = 0; }, "the enroll count must be at least 1"},
        {"no formats", [](auto& c) { c.supportedFormats.clear(); }, "1 to 64 supported formats"},
        {"long version", [](auto& c) { c.version = std::string(32, 'v'); }, "at most 31 bytes"},
        {"zero in version", [](auto& c) { c.version = std::string("a\0b", 3); }, "zero byte"},
        {"version not UTF-8", [](auto& c) { c.version = "caf\xE9"; }, "must be UTF-8"},
    };
    StateFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh configuration for each row keeps the change of one case out of the next.
        qorsim::SimConfig config;
        c.change(config);
        std::string error;
        EXPECT_FALSE(qorsim::CreateDeviceState(folder.File("device.json"), config, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A refused creation leaves no file behind. If one did, the next row would fail with the
        // message for an existing file instead of its own.
        EXPECT_EQ(folder.Listing(), "");
    }
}

TEST(StateFile, NamesOutsideAsciiWorkAndTextThatIsNotUtf8IsRefused) {
    StateFolder folder;
    std::string error;
    // é, a CJK name and an emoji (a surrogate pair in the wide path).
    const std::string folderName = folder.File("caf\xC3\xA9 \xE6\x8C\x87\xE7\xBA\xB9");
    ASSERT_EQ(mkdir(folderName.c_str(), 0700), 0);
    const std::string path = folderName + "/\xF0\x9F\x94\x91.state";
    ASSERT_TRUE(qorsim::CreateDeviceState(path, FourSlotChip(), &error)) << error;
    // Checks the name with the system call and the original bytes. A conversion that was wrong in
    // the same way for writing and reading would pass the read below, but not this.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << "the file is not where its UTF-8 name says";
    qorsim::DeviceState state;
    EXPECT_TRUE(qorsim::ReadDeviceState(path, &state, &error)) << error;
    EXPECT_TRUE(qorsim::OpenPersistentSensor(path, &error)) << error;

    // The byte 0xE9 opens a three-byte UTF-8 sequence, and the dot after it cannot continue one,
    // so the path is invalid. Writing and reading both refuse it, each with its own opening words.
    const std::string latin1 = folder.File("caf\xE9.state");
    EXPECT_FALSE(qorsim::CreateDeviceState(latin1, FourSlotChip(), &error));
    EXPECT_EQ(error, "cannot write the state file: the path is not valid UTF-8 (Win32 error 123)");
    EXPECT_FALSE(qorsim::ReadDeviceState(latin1, &state, &error));
    EXPECT_EQ(error, "cannot read the state file: the path is not valid UTF-8 (Win32 error 123)");
}

TEST(StateFile, IoErrorsAreNamed) {
    StateFolder folder;
    std::string error;
    qorsim::DeviceState state;
    EXPECT_FALSE(qorsim::ReadDeviceState(folder.File("missing.json"), &state, &error));
    EXPECT_EQ(error, "cannot read the state file: the file does not exist (Win32 error 2)");
    EXPECT_FALSE(qorsim::OpenPersistentSensor(folder.File("missing.json"), &error));
    EXPECT_EQ(error, "cannot read the state file: the file does not exist (Win32 error 2)");
    // Two folder levels are missing here, which gives error 3 for the folder instead of error 2
    // for the file.
    EXPECT_FALSE(qorsim::CreateDeviceState(folder.File("no/such/device.json"), {}, &error));
    EXPECT_EQ(error, "cannot write the state file: its folder does not exist (Win32 error 3)");

    // A read that fails part way is an I/O error, never a short (damaged) file.
    GoodStateFile(folder);
    for (const WINPLAT_FILE_CALL call : {WINPLAT_FILE_OPEN, WINPLAT_FILE_READ}) {
        // Clears the fault of the previous round, so that only the call named in this round fails.
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(folder.Path().c_str());
        WinplatFailFileCall(call, 1, ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(qorsim::ReadDeviceState(folder.File("good.json"), &state, &error));
        EXPECT_EQ(error, "cannot read the state file: the file is in use (Win32 error 32)");
    }
    WinplatClearFileFaults();
    // With the faults gone the same file reads well, so the failures above came from the injected
    // errors and not from the content.
    EXPECT_TRUE(qorsim::ReadDeviceState(folder.File("good.json"), &state, &error)) << error;
}

}  // namespace
