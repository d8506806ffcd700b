// wbiohost --json as a script reads it: every command's output is one JSON
// object per line, keys in snake_case, booleans as booleans and identities as
// objects that name their type.

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "sim/firmware_image.h"
#include "wbiohost_process.h"

namespace {

namespace fs = std::filesystem;
using namespace wbiohost_test;

// The keys that hold an identity, and those that hold a yes or no.
const std::set<std::string> kIdentityKeys = {"identity", "user", "already_enrolled_as", "account"};
// ExpectScriptReadable checks these keys only where a line has them, so a command that drops one
// still passes. A new yes/no key has to be added here before its type is checked.
const std::set<std::string> kBooleanKeys = {"in_use",        "this_host",       "authentic",
                                            "match",         "as_expected",     "host_uuid_flag",
                                            "authenticated", "identity_changed"};

// Each line of a run parses as one object whose keys a script can name, its
// yes/no values booleans and its identities objects with a known type.
void ExpectScriptReadable(const Invocation& run) {
    // regex_match must cover the whole key: in_use passes, while inUse, _x and 2nd fail.
    static const std::regex kKey("[a-z][a-z0-9_]*");
    static const std::set<std::string> kTypes = {"sid",      "guid", "secure_id",
                                                 "wildcard", "null", "unknown"};
    const std::vector<std::string> lines = Lines(run.out);
    // Without this check a silent command would pass, because the loop below would have nothing to
    // look at.
    EXPECT_FALSE(lines.empty()) << "nothing said";
    for (const std::string& line : lines) {
        // The false turns exceptions off: a line that does not parse gives a discarded value,
        // which is not an object, so the assertion below reports the line instead of a throw
        // ending the test.
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        // A failed ASSERT returns from this helper alone. The caller's loop still goes on to its
        // next command.
        ASSERT_TRUE(object.is_object()) << "not one JSON object: " << line;
        for (const auto& [key, value] : object.items()) {
            EXPECT_TRUE(std::regex_match(key, kKey)) << key << " in " << line;
            if (kBooleanKeys.count(key) != 0) {
                EXPECT_TRUE(value.is_boolean()) << key << " in " << line;
            }
            // JSON null is let through as "no identity here". It differs from an identity of type
            // null, which is an object and is checked like the others.
            if (kIdentityKeys.count(key) != 0 && !value.is_null()) {
                // The order counts: contains must come before value["type"], because operator[] on
                // a const object requires the key to exist.
                EXPECT_TRUE(value.is_object() && value.contains("type") &&
                            kTypes.count(value["type"].get<std::string>()) != 0)
                    << key << " in " << line;
            }
        }
    }
}

// The first object of `run` that has `key` equal to `value`.
nlohmann::json FirstWith(const Invocation& run, const std::string& key,
                         const nlohmann::json& value) {
    for (const nlohmann::json& line : JsonLines(run)) {
        // As above, contains guards the const lookup. Numbers compare by value, so an int 2 from a
        // table equals the unsigned 2 the parser yields.
        if (line.contains(key) && line[key] == value) {
            return line;
        }
    }
    // ADD_FAILURE marks the test failed but lets it run on, unlike ASSERT, which cannot be used in
    // a function that returns a value. With the empty object, value() in the table loop below
    // falls back to its default.
    ADD_FAILURE() << "no line with " << key << " = " << value.dump() << " in\n" << run.out;
    return nlohmann::json::object();
}

TEST_F(WbiohostCommandLine, EveryCommandSpeaksJsonOneObjectPerLine) {
    const fs::path image = m_state / "good.fw";
    const std::vector<uint8_t> bytes = qorsim::BuildFirmwareImage({1, 2, 3});
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string alice = std::string("--user ") + kAlice + " --finger 2";
    const std::string bob = std::string("--user ") + kBob + " --finger 7";

    // In order, on one state folder: each leaves what the next one reads.
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"list", 2},  // no database yet: the error as an object
        {"device create --slots 10 --enroll-count 4 --host-uuid-flag --host-uuid " +
             std::string(kThisHost),
         0},
        {"device show", 0},
        {"enroll " + alice, 0},
        {"enroll --authenticated " + bob, 0},
        {"enroll --bad-capture --user " + std::string(kBob) + " --finger 3", 0},
        {"chip seed --user " + std::string(kDave) + " --finger 1 --host-uuid " + kOtherHost, 0},
        {"identify " + alice, 0},
        {"identify --authenticated " + bob, 0},
        {"identify --unknown", 1},
        {"verify " + alice, 0},
        {"verify --unknown --user " + std::string(kAlice), 1},
        {"list", 0},
        {"db dump", 0},
        {"chip list", 0},
        {"control version", 0},
        {"control image-size", 0},
        {"control enroll-pipe", 0},
        {"control identify-time", 0},
        {"control verify-time", 0},
        {"control firmware " + image.string(), 0},
        {"control firmware " + m_state.string(), 2},
        {"status", 0},
        {"status --reset", 0},
        {"power suspend", 0},
        {"power resume", 0},
        {"power status-change", 0},
        {"log --lines 2", 0},
        {"log --keep 50", 0},
        {"delete --user " + std::string(kBob) + " --all --yes", 0},
        {"delete " + alice, 0},
        {"erase --yes", 0},
        {"db create --yes", 0},
        {"chip clear --yes", 0},
        {"frobnicate", 2},
        {"enroll --finger 2", 2},
        {"enroll --user S-1-5-21-1- --finger 2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Invocation run = Wbiohost("--json " + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        ExpectScriptReadable(run);
    }
}

TEST_F(WbiohostCommandLine, JsonIdentitiesAreObjectsOfTheirType) {
    CreateDevice();
    const std::string alice = std::string("--user ") + kAlice + " --finger 2";
    const nlohmann::json aliceObject = SidObject(kAlice);
    ASSERT_EQ(Wbiohost("enroll " + alice).status, 0);
    // An authenticated enrollment is stored under a secure id instead of Bob's SID. The test
    // cannot know that value beforehand, so it takes it from this reply and expects the same one
    // from the later commands.
    const Invocation secure =
        Wbiohost(std::string("--json enroll --authenticated --user ") + kBob + " --finger 7");
    ASSERT_EQ(secure.status, 0) << secure.out << secure.err;
    const nlohmann::json committed = FirstWith(secure, "command", "enroll");
    EXPECT_EQ(committed["user"], SidObject(kBob));
    const nlohmann::json secureObject = committed["identity"];
    ASSERT_TRUE(secureObject.is_object()) << secure.out;
    EXPECT_EQ(secureObject["type"], "secure_id");
    // 64 lowercase hex digits, that is 32 bytes.
    EXPECT_TRUE(std::regex_match(secureObject.value("value", ""), std::regex("[0-9a-f]{64}")))
        << secureObject.dump();
    ASSERT_EQ(
        Wbiohost(std::string("chip seed --user ") + kDave + " --finger 1 --host-uuid " + kOtherHost)
            .status,
        0);

    // Alice's finger presented for Bob: refused, naming whose it is.
    uint32_t aliceSignature = 0;
    // Lines without an identity compare as null and are passed over. If Alice's slot is missing,
    // the signature stays 0 and the assertion below stops the test before the table uses it.
    for (const nlohmann::json& line : JsonLines(Wbiohost("--json chip list"))) {
        if (line.value("identity", nlohmann::json()) == aliceObject) {
            aliceSignature = line["finger_signature"];
        }
    }
    ASSERT_NE(aliceSignature, 0u);

    // The rows run in order on one folder, so Alice's deletion comes last. Fingers 2, 7 and 1
    // belong to Alice, Bob and Dave, so a finger number alone picks the right line.
    const struct {
        std::string arguments;
        std::string key;  // of the line that holds the identity, with its value
        nlohmann::json keyValue;
        std::string field;
        nlohmann::json identity;
    } cases[] = {
        {"identify " + alice, "command", "identify", "identity", aliceObject},
        {"verify " + alice, "command", "verify", "identity", aliceObject},
        {"identify --unknown", "command", "identify", "identity", {{"type", "null"}}},
        {std::string("identify --authenticated --user ") + kBob + " --finger 7", "command",
         "identify", "identity", secureObject},
        {std::string("enroll --user ") + kBob + " --finger 3 --finger-signature " +
             std::to_string(aliceSignature),
         "command", "enroll", "already_enrolled_as", aliceObject},
        {"list", "finger", 2, "identity", aliceObject},
        {"list", "finger", 7, "identity", secureObject},
        {"db dump", "finger", 2, "identity", aliceObject},
        {"db dump", "finger", 2, "account", aliceObject},
        {"db dump", "finger", 7, "identity", secureObject},
        {"chip list", "finger", 1, "identity", SidObject(kDave)},
        {"chip list", "finger", 7, "identity", secureObject},
        {"delete " + alice, "command", "delete", "identity", aliceObject},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments + " " + c.field);
        const Invocation run = Wbiohost("--json " + c.arguments);
        // A missing field becomes JSON null, which equals none of the expected identities, not
        // even {"type": "null"}, so it fails the row.
        EXPECT_EQ(FirstWith(run, c.key, c.keyValue).value(c.field, nlohmann::json()), c.identity)
            << run.out << run.err;
    }
    // A person still reads the SID as it is written.
    const Invocation text = Wbiohost("chip list");
    // Dave's template was seeded under kOtherHost, hence "another host". The leading ": " shows
    // that the bare SID follows its label, with no JSON around it.
    EXPECT_NE(text.out.find(std::string(": ") + kDave + ", right thumb (1), another host"),
              std::string::npos)
        << text.out;
}

}  // namespace
