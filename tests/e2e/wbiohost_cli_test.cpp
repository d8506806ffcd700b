// wbiohost's commands in a session across invocations, their output and
// their exit status.

#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "sim/firmware_image.h"
#include "wbiohost_process.h"

namespace {

namespace fs = std::filesystem;
using namespace wbiohost_test;

// Each Wbiohost call is an invocation of its own, so whatever one step knows of an earlier one has
// to come from the state folder. The steps build on each other and cannot be reordered.
TEST_F(WbiohostCommandLine, ASessionAcrossInvocationsSharesTheChipAndTheDatabase) {
    CreateDevice();
    const std::string alice = std::string("--user ") + kAlice + " --finger 2";

    // The device says what its enroll count means, and names its file once.
    const Invocation shown = Wbiohost("device show");
    ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
    // The enroll count is one more than the samples an enrollment takes: 4 means three samples,
    // which the progress lines of the enrollment below confirm.
    EXPECT_NE(shown.out.find("  enroll count: 4\n  samples per enrollment: 3\n"), std::string::npos)
        << shown.out;
    const std::string file = (m_state / "device.state").string();
    // The first and the last occurrence are at the same place, so the path is not printed a second
    // time.
    EXPECT_EQ(shown.out.find(file), shown.out.rfind(file)) << shown.out;

    const Invocation enrolled = Wbiohost("enroll " + alice);
    ASSERT_EQ(enrolled.status, 0) << enrolled.out << enrolled.err;
    // Enroll count 4: three samples, a line each with the samples still needed.
    EXPECT_NE(enrolled.out.find("sample 1 accepted, 2 to go\n"
                                "sample 2 accepted, 1 to go\n"
                                "sample 3 accepted, 0 to go\n"),
              std::string::npos)
        << enrolled.out;
    EXPECT_NE(enrolled.out.find("EngineAdapterCommitEnrollment: S_OK (0x00000000)"),
              std::string::npos)
        << enrolled.out;
    // The match ends with the state folder, because the names of the log files carry the time and
    // differ from run to run.
    EXPECT_NE(enrolled.out.find("Log files written:\n  " + m_state.string()), std::string::npos)
        << enrolled.out;

    // One step of the session: the arguments, the exit status and a piece of text that stdout must
    // contain. In these steps 0 is success and 1 an answer of no, such as no match, an unknown
    // finger or a missing record.
    struct Case {
        std::string arguments;
        int status;
        std::string expected;
    };
    // Each row starts from what the rows before it left. Alice's finger 2 is enrolled above, found
    // again, deleted, and then unknown. Later she gets fingers 7 and 8 and Bob gets 8, three
    // records in all; deleting Alice's two leaves the single record the last list counts. The
    // bad-capture row prints the rejection's code and still ends with 0, so a rejected sample
    // alone does not fail the command.
    const Case session[] = {
        {"identify " + alice, 0, std::string("identity: ") + kAlice},
        {"verify " + alice, 0, "VerifyFeatureSet: S_OK (0x00000000) - done"},
        {std::string("verify --user ") + kAlice, 0, "match: true"},
        {"verify " + alice + " --unknown", 1, "WINBIO_E_NO_MATCH (0x80098005)"},
        {"identify --unknown", 1, "WINBIO_E_UNKNOWN_ID (0x80098003)"},
        {"identify " + alice + " --bad-capture", 0, "WINBIO_E_BAD_CAPTURE (0x80098008)"},
        // The same finger again for the same account: success, no new template.
        {"enroll " + alice, 0, "new template: false"},
        {"list", 0, std::string("record: ") + kAlice + ", right index finger (2)"},
        {"delete " + alice, 0, "DeleteRecord: S_OK (0x00000000)"},
        {"list", 0, "records: 0"},
        {"identify " + alice, 1, "WINBIO_E_UNKNOWN_ID"},
        // No such record: a refusal (1), not an error.
        {"delete " + alice, 1, "WINBIO_E_DATABASE_NO_SUCH_RECORD"},
        // --all says how many of the user's records went.
        {std::string("enroll --user ") + kAlice + " --finger 7", 0, "CommitEnrollment: S_OK"},
        {std::string("enroll --user ") + kAlice + " --finger 8", 0, "CommitEnrollment: S_OK"},
        {std::string("enroll --user ") + kBob + " --finger 8", 0, "CommitEnrollment: S_OK"},
        {std::string("delete --all --yes --user ") + kAlice, 0, "records deleted: 2"},
        {std::string("delete --all --yes --user ") + kAlice, 1, "WINBIO_E_DATABASE_NO_SUCH_RECORD"},
        {"list", 0, "records: 1"},
    };
    for (const Case& step : session) {
        // The trace names the step in a failure's message, since the checks below are the same
        // lines for the whole table. They are EXPECTs, so the session goes on after a failed step,
        // and a later failure may be just its consequence.
        SCOPED_TRACE(step.arguments);
        const Invocation run = Wbiohost(step.arguments);
        EXPECT_EQ(run.status, step.status) << run.out << run.err;
        EXPECT_NE(run.out.find(step.expected), std::string::npos) << run.out << run.err;
    }
}

// Three templates are on the chip before the erase: Dave's, seeded under another host's UUID, and
// the two this host enrolled for Alice and Bob. The erase has to remove the latter two and succeed
// although one template stays.
TEST_F(WbiohostCommandLine, EraseLeavesAnotherHostsTemplateOnTheChip) {
    CreateDevice();
    const Invocation seeded = Wbiohost(std::string("chip seed --user ") + kDave +
                                       " --finger 1 --host-uuid " + kOtherHost);
    ASSERT_EQ(seeded.status, 0) << seeded.out << seeded.err;
    ASSERT_EQ(Wbiohost(std::string("enroll --user ") + kAlice + " --finger 2").status, 0);
    ASSERT_EQ(Wbiohost(std::string("enroll --user ") + kBob + " --finger 7").status, 0);

    const Invocation erased = Wbiohost("erase --yes");
    EXPECT_EQ(erased.status, 0) << erased.out << erased.err;
    EXPECT_NE(erased.out.find("EraseDatabase: S_OK"), std::string::npos) << erased.out;

    const Invocation chip = Wbiohost("--json chip list");
    ASSERT_EQ(chip.status, 0) << chip.err;
    std::vector<nlohmann::json> used;
    for (const nlohmann::json& line : JsonLines(chip)) {
        // value() with a default passes over objects that lack the key, where indexing a missing
        // key of a const object would be undefined. Empty slots are skipped too, so what is
        // collected is the chip's occupied slots.
        if (line.value("item", "") == "chip slot" && line.value("in_use", false)) {
            used.push_back(line);
        }
    }
    // An ASSERT, because the lines below index the first element.
    ASSERT_EQ(used.size(), 1u) << chip.out;
    EXPECT_EQ(used[0]["identity"], SidObject(kDave));
    EXPECT_EQ(used[0]["host"], kOtherHost);
    EXPECT_EQ(used[0]["this_host"], false);
    // The colon matters: a count line such as "records: 0" does not contain "record:", so it
    // cannot be taken for a listed record.
    EXPECT_EQ(Wbiohost("list").out.find("record:"), std::string::npos);
}

TEST_F(WbiohostCommandLine, JsonPrintsOneObjectPerResult) {
    CreateDevice();
    const Invocation enrolled =
        Wbiohost(std::string("--json enroll --authenticated --user ") + kBob + " --finger 7");
    ASSERT_EQ(enrolled.status, 0) << enrolled.out << enrolled.err;
    const std::vector<nlohmann::json> lines = JsonLines(enrolled);
    std::vector<unsigned> remaining;
    // Points into `lines`, which is const and lives to the end of the test. A later object with a
    // result replaces an earlier one, so the checks below look at the last result printed.
    const nlohmann::json* result = nullptr;
    for (const nlohmann::json& line : lines) {
        if (line.contains("progress")) {
            remaining.push_back(line["remaining"].get<unsigned>());
        }
        if (line.contains("result")) {
            result = &line;
        }
    }
    // Three samples leave 2, then 1, then 0 to go. Comparing the whole vector also catches a
    // progress object that is missing, repeated or out of order.
    EXPECT_EQ(remaining, (std::vector<unsigned>{2, 1, 0}));
    ASSERT_NE(result, nullptr) << enrolled.out;
    EXPECT_EQ((*result)["result"], "S_OK");
    EXPECT_EQ((*result)["code"], "0x00000000");
    EXPECT_EQ((*result)["operation"], "EngineAdapterCommitEnrollment");
    EXPECT_EQ((*result)["nonce"].get<std::string>().size(), 64u);
    // The object naming the log files has to come last, after the result.
    EXPECT_TRUE(lines.back().contains("logs")) << enrolled.out;

    // The chip's authentication value, checked against the key kept in the state file.
    const Invocation identified =
        Wbiohost(std::string("--json identify --authenticated --user ") + kBob + " --finger 7");
    EXPECT_EQ(identified.status, 0) << identified.out << identified.err;
    // Starts false and is set just by the object of the authenticated identification. If that
    // object or its "authentic" field is missing, the check after the loop fails, where the loop
    // alone would pass without having compared anything.
    bool authentic = false;
    for (const nlohmann::json& line : JsonLines(identified)) {
        if (line.value("operation", "") == "IdentifyFeatureSetAuthenticated") {
            EXPECT_EQ(line["result"], "S_OK");
            EXPECT_EQ(line["meaning"], "done");
            authentic = line.value("authentic", false);
        }
    }
    EXPECT_TRUE(authentic) << identified.out;

    const Invocation refused = Wbiohost("--json identify --unknown");
    EXPECT_EQ(refused.status, 1);
    const std::vector<nlohmann::json> refusal = JsonLines(refused);
    // front() of an empty vector is undefined, so output without any object has to stop the test
    // here.
    ASSERT_FALSE(refusal.empty());
    EXPECT_EQ(refusal.front()["result"], "WINBIO_E_UNKNOWN_ID");
    EXPECT_EQ(refusal.front()["code"], "0x80098003");
}

// An enrollment made with --authenticated is followed through plain identification, the database
// dump and a second enrollment. The finger is the same throughout, so the differing answers come
// from the kind of identity stored and not from the sample.
TEST_F(WbiohostCommandLine, ASecureIdentityIsShownAsWhatItIs) {
    CreateDevice();
    const std::string bob = std::string("--user ") + kBob + " --finger 7";
    ASSERT_EQ(Wbiohost("enroll --authenticated " + bob).status, 0);

    // Plain identification never returns it: the finger is enrolled all the same.
    const Invocation plain = Wbiohost("--json identify " + bob);
    // Status 1, the same as for a finger nobody enrolled. The result code is the same as well, so
    // the meaning text is what tells the two cases apart, and both texts are checked.
    EXPECT_EQ(plain.status, 1) << plain.out << plain.err;
    ASSERT_FALSE(JsonLines(plain).empty()) << plain.err;
    const nlohmann::json result = JsonLines(plain).front();
    EXPECT_EQ(result.value("result", ""), "WINBIO_E_UNKNOWN_ID");
    EXPECT_NE(result.value("meaning", "").find("enrolled with a secure identity"),
              std::string::npos)
        << plain.out;
    EXPECT_NE(result.value("meaning", "").find("'identify --authenticated' identifies it"),
              std::string::npos)
        << plain.out;
    // A finger nobody enrolled still belongs to nobody.
    const Invocation unknown = Wbiohost("--json identify --unknown");
    EXPECT_EQ(JsonLines(unknown).front().value("meaning", ""),
              "the finger belongs to nobody enrolled");

    // The record's identity is a secure id, and it has no account.
    bool dumped = false;
    // `dumped` turns true for an occupied slot alone. Without it a dump that shows no occupied
    // slot would skip the two checks and pass.
    for (const nlohmann::json& line : JsonLines(Wbiohost("--json db dump"))) {
        if (line.value("item", "") == "database slot" && line.value("in_use", false)) {
            EXPECT_EQ(line["identity"].value("type", ""), "secure_id") << line.dump();
            EXPECT_TRUE(line["account"].is_null()) << line.dump();
            dumped = true;
        }
    }
    EXPECT_TRUE(dumped);
    // Enrolled again, it is already enrolled as the same secure identity.
    const Invocation again = Wbiohost("--json enroll --authenticated " + bob);
    for (const nlohmann::json& line : JsonLines(again)) {
        if (line.contains("already_enrolled_as")) {
            EXPECT_EQ(line["already_enrolled_as"].value("type", ""), "secure_id") << line.dump();
        }
    }
}

// The text breaks off inside an array, so it does not parse as JSON. A command that took the file
// for a missing one could replace it with a new device, and the old content would be lost.
TEST_F(WbiohostCommandLine, ADamagedStateFileIsRefusedAndLeftAsItWas) {
    const fs::path device = m_state / "device.state";
    const std::string damaged = "{\"format\": \"something else\", \"slots\": [1, 2";
    std::ofstream(device, std::ios::binary) << damaged;

    // Commands that read the device and the one that creates it are tried alike: "device create"
    // must not overwrite a file it cannot read either. The file is written once, before the loop,
    // so each command meets what the previous one left.
    for (const char* command : {"list", "chip list", "device show", "device create"}) {
        SCOPED_TRACE(command);
        const Invocation run = Wbiohost(command);
        // Status 2 is an error, unlike the 1 of a plain no. The message goes to stderr and has to
        // name the file, so the user knows which one to look at.
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(device.string()), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(device), damaged);
    }
}

// CreateDevice is left out on purpose here: the enrollment itself has to make the device and the
// database, and say that it did.
TEST_F(WbiohostCommandLine, AMissingDeviceIsCreatedWithTheDefaultsAndSaid) {
    const Invocation enrolled = Wbiohost(std::string("enroll --user ") + kAlice + " --finger 2");
    EXPECT_EQ(enrolled.status, 0) << enrolled.out << enrolled.err;
    EXPECT_NE(enrolled.out.find("created one with the defaults"), std::string::npos)
        << enrolled.out;
    EXPECT_TRUE(fs::exists(m_state / "device.state"));
    EXPECT_TRUE(fs::exists(m_state / "templates.db"));
    const Invocation again = Wbiohost("list");
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    // The second command finds the device the first one stored, so the notice must not appear
    // again. The search uses just the start of the phrase, which also catches a differently worded
    // ending.
    EXPECT_EQ(again.out.find("created one"), std::string::npos) << again.out;
}

TEST_F(WbiohostCommandLine, ControlUnitStatusAndPower) {
    const fs::path good = m_state / "good.fw";
    const fs::path bad = m_state / "bad.fw";
    // The good file wraps five payload bytes in a proper header. The bad one holds twelve
    // characters, as many as a header has bytes, so it is not refused for being short; it does not
    // begin with the magic.
    const std::vector<uint8_t> image = qorsim::BuildFirmwareImage({1, 2, 3, 4, 5});
    std::ofstream(good, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    std::ofstream(bad, std::ios::binary) << "not an image";

    // Each row lists texts that must all be on stdout, in any order. The function names in them
    // also show which adapter answered: the sensor takes the version, image size and enroll pipe
    // requests, the engine the identify time and the firmware, and a power event goes to all
    // three.
    const struct {
        std::string arguments;
        int status;
        std::vector<std::string> expected;
    } cases[] = {
        {"control version", 0, {"SensorAdapterControlUnitPrivileged: S_OK", "version: QorSim"}},
        {"control identify-time",
         0,
         {"EngineAdapterControlUnitPrivileged: S_OK", "milliseconds: 120"}},
        {"control verify-time", 0, {"milliseconds: 95"}},
        {"control image-size", 0, {"SensorAdapterControlUnitPrivileged: S_OK"}},
        {"control enroll-pipe", 0, {"SensorAdapterControlUnitPrivileged: S_OK"}},
        {"control firmware " + good.string(), 0, {"EngineAdapterControlUnitPrivileged: S_OK"}},
        {"control firmware " + bad.string(),
         2,
         {"WINBIO_E_DEVICE_FAILURE (0x80098036)", "operation status: 11"}},
        {"status --reset", 0, {"SensorAdapterReset: S_OK", "status name: ready"}},
        {"power resume",
         0,
         {"SensorAdapterNotifyPowerChange: S_OK", "EngineAdapterNotifyPowerChange: S_OK",
          "StorageAdapterNotifyPowerChange: S_OK", "event: PBT_APMRESUMEAUTOMATIC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Invocation run = Wbiohost(c.arguments);
        // The bad firmware row expects 2 and still finds its result and operation status on
        // stdout: a device failure changes the exit status, not the place where the result is
        // printed.
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        for (const std::string& expected : c.expected) {
            EXPECT_NE(run.out.find(expected), std::string::npos) << run.out << run.err;
        }
    }
}

TEST_F(WbiohostCommandLine, DebugCopiesTheAdaptersDiagnosticsToStderr) {
    // The first command of a fresh state folder: its log files are new.
    const Invocation debug = Wbiohost("--debug status");
    EXPECT_EQ(debug.status, 0) << debug.err;
    // Each text stops at the "@" after the function's name, so the check does not depend on what
    // the adapter writes behind it. One Attach line per adapter shows that the logs of all three
    // are copied, not just the first.
    for (const char* line : {"[SensorAdapterAttach@", "[EngineAdapterAttach@",
                             "[StorageAdapterAttach@", "[SensorAdapterQueryStatus@"}) {
        EXPECT_NE(debug.err.find(line), std::string::npos) << line << "\n" << debug.err;
    }
    // The diagnostics belong to stderr alone; on stdout they would be mixed with the command's
    // results.
    EXPECT_EQ(debug.out.find("[SensorAdapterQueryStatus@"), std::string::npos);
}

// The image format the README gives, written byte by byte: what the simulated
// chip takes and how it refuses the rest.
TEST_F(WbiohostCommandLine, FirmwareImagesAsTheReadmeDescribesThem) {
    using Bytes = std::vector<uint8_t>;
    // "123456789", whose CRC-32 is the well-known 0xcbf43926.
    const Bytes example = {0x51, 0x46, 0x57, 0x31, 0x09, 0x00, 0x00, 0x00, 0x26, 0x39, 0xf4,
                           0xcb, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
    // The example is laid out as four magic bytes, a little-endian payload length (09 00 00 00 is
    // 9), a little-endian CRC-32 (26 39 f4 cb is 0xcbf43926) and the payload in bytes 12 to 20.
    // Each variant below changes one byte, so that one check refuses it. Byte 3 is the last of the
    // magic, which becomes QFW2.
    Bytes wrongMagic = example;
    wrongMagic[3] = '2';
    Bytes longer = example;
    // The header now promises 10 payload bytes while 9 follow it.
    longer[4] = 0x0a;
    Bytes wrongCrc = example;
    // Byte 11 is the checksum's highest, as the field is little-endian: 0xcb becomes 0xca and the
    // header says 0xcaf43926. The payload is untouched and still gives 0xcbf43926, which is why
    // the expected message quotes both.
    wrongCrc[11] ^= 0x01;
    Bytes changedPayload = example;
    // Byte 20 is the last of the payload, so the text becomes "123456780" under the old checksum.
    changedPayload[20] = '0';
    // Status 11 goes with an image whose layout is wrong (size, magic or length), status 23 with a
    // payload that does not fit its checksum. An image without a payload is accepted, because the
    // CRC-32 of no bytes is 0, as its header says. Eleven bytes are one short of a header, and an
    // empty file is refused for the same reason.
    const struct {
        const char* name;
        Bytes image;
        int status;
        const char* operationStatus;
        const char* headline;  // what the first line says the result means
    } cases[] = {
        {"the example", example, 0, "operation status: 0", " - done\n"},
        {"no payload",
         {'Q', 'F', 'W', '1', 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         "operation status: 0",
         " - done\n"},
        {"short of a header",
         {'Q', 'F', 'W', '1', 0, 0, 0, 0, 0, 0, 0},
         2,
         "operation status: 11",
         " - the firmware image is bad: 11 bytes, shorter than its 12-byte header\n"},
        {"another magic", wrongMagic, 2, "operation status: 11",
         " - the firmware image is bad: it does not start with the magic QFW1\n"},
        {"a length past the file", longer, 2, "operation status: 11",
         " - the firmware image is bad: its header gives a payload of 10 bytes, the file has 9 "
         "after the header\n"},
        {"a wrong checksum", wrongCrc, 2, "operation status: 23",
         " - the firmware image is bad: its payload's CRC-32 is 0xcbf43926, the header says "
         "0xcaf43926\n"},
        {"a changed payload", changedPayload, 2, "operation status: 23",
         " - the firmware image is bad: its payload's CRC-32 is "},
        {"empty",
         {},
         2,
         "operation status: 11",
         " - the firmware image is bad: 0 bytes, shorter than its 12-byte header\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_state / "image.fw";
        // The rows share one file name. Truncating it keeps the tail of a longer image from
        // staying behind a shorter one, which would change the length the command sees.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.image.data()),
                   static_cast<std::streamsize>(c.image.size()));
        const Invocation run = Wbiohost("control firmware " + file.string());
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.operationStatus), std::string::npos) << run.out << run.err;
        const size_t result = run.out.find("ControlUnitPrivileged: ");
        ASSERT_NE(result, std::string::npos) << run.out;
        // Cuts out the rest of the result's line, its newline included. The newline lets " -
        // done\n" match at the end of the line alone, so a "done" followed by more text fails, and
        // so does a meaning printed on some later line.
        const std::string headline =
            run.out.substr(result, run.out.find('\n', result) - result + 1);
        EXPECT_NE(headline.find(c.headline), std::string::npos) << run.out;
        // The specific reason has to stand in place of the general text for a device failure, not
        // beside it.
        EXPECT_EQ(headline.find("the sensor or its driver failed"), std::string::npos) << run.out;
    }
}

// The names the adapters give their log files in the second of `when`.
std::vector<std::string> AdapterLogNames(std::time_t when) {
    // The stamp is local time as fourteen digits, from the year down to the second, so the names
    // must be built in the time zone the adapters use. localtime_r fills this function's own
    // buffer instead of a shared one.
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::vector<std::string> names;
    for (const char* adapter : {"Sensor", "Engine", "Storage"}) {
        names.push_back(std::string(adapter) + "_" + stamp + ".txt");
    }
    return names;
}

// The lines of `files`, without the lone "\r" that ends the closing line.
std::set<std::string> LinesOf(const std::vector<fs::path>& files) {
    // A set drops the order and the repeats. The comparison needs that, because lines from three
    // files reach stderr in one stream whose order across the files is not fixed.
    std::set<std::string> lines;
    for (const fs::path& file : files) {
        for (std::string line : Lines(ReadFile(file))) {
            while (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty()) {
                lines.insert(line);
            }
        }
    }
    return lines;
}

// A log file name carries the second and the adapters never write into a file
// they did not create: right after another command, --debug still shows every
// line this command's adapters wrote, and nothing else.
TEST_F(WbiohostCommandLine, DebugShowsExactlyThisCommandsLinesRightAfterAnother) {
    const fs::path logs = m_state / "programdata" / "Velmora" / "WBDI";
    // The first command also creates the log folder; the directory iterator below throws if it
    // does not exist.
    ASSERT_EQ(Wbiohost("status").status, 0);
    std::vector<fs::path> earlier;
    for (const auto& entry : fs::directory_iterator(logs)) {
        earlier.push_back(entry.path());
    }
    // Taken names for this second and the next, as a command just before leaves them.
    const std::time_t now = std::time(nullptr);
    // The command under test may start in this second or the next, so the names of both are
    // occupied beforehand and its adapters have to find others. A name that exists already belongs
    // to the first command, is in `earlier` by now, and must keep its content.
    for (const std::time_t second : {now, now + 1}) {
        for (const std::string& name : AdapterLogNames(second)) {
            if (!fs::exists(logs / name)) {
                std::ofstream(logs / name) << "[line of an earlier command]\n";
                earlier.push_back(logs / name);
            }
        }
    }
    // Taken before the command runs, as the last check reads the same files again and compares.
    const std::set<std::string> earlierLines = LinesOf(earlier);

    const Invocation debug = Wbiohost("--debug status");
    ASSERT_EQ(debug.status, 0) << debug.out << debug.err;
    std::vector<fs::path> written;
    for (const std::string& line : Lines(debug.out)) {
        // The command lists its log files on stdout as absolute paths indented by two spaces. The
        // slash tells them from other indented lines, and substr(2) removes the indent to leave
        // the path.
        if (line.rfind("  /", 0) == 0) {
            written.push_back(line.substr(2));
        }
    }
    ASSERT_EQ(written.size(), 3u) << debug.out;
    std::set<std::string> shown;
    for (const std::string& line : Lines(debug.err)) {
        shown.insert(line);
    }
    // Equal sets fail both ways: on a line of this command's logs that stderr lacks, and on a
    // stderr line that is in none of them, such as one from an earlier file.
    EXPECT_EQ(shown, LinesOf(written)) << debug.err;
    for (const std::string& line : earlierLines) {
        // The start and end lines are the same in every file.
        if (line.rfind(">>>>>>", 0) != 0) {
            EXPECT_EQ(shown.count(line), 0u) << line;
        }
    }
    EXPECT_NE(debug.err.find("[SensorAdapterQueryStatus@"), std::string::npos) << debug.err;
    EXPECT_EQ(LinesOf(earlier), earlierLines) << "an earlier command's file was written";
}

TEST_F(WbiohostCommandLine, UnknownWordsAreNamed) {
    // No device is created first, as each row has to fail on its own words. The unknown option is
    // tried before and after a command. In the rows about fingers the SID is valid, so the finger
    // is what gets named: 11 is past the ten fingers and 0x2 is refused, since a number has to be
    // decimal. S-1-5 stops at the authority, and "/" is a folder.
    const struct {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"frobnicate", "frobnicate"},
        {"--frobnicate list", "--frobnicate"},
        {"enroll --frobnicate", "--frobnicate"},
        {"chip frobnicate", "frobnicate"},
        {"enroll --user S-1-5-21-1-2 --finger 11", "11"},
        {"enroll --user S-1-x --finger 2", "S-1-x"},
        {"enroll --user S-1-5-21- --finger 2", "ends with a dash"},
        {"enroll --user S-1-5 --finger 2",
         "'S-1-5' is not an account SID: it has no sub-authority"},
        {"enroll --user S-1-5-21 --finger 0x2",
         "'0x2' is not a finger: a number from 1 to 10 or a name (1 right-thumb, 2 right-index"},
        {"control firmware /", "cannot read the firmware file '/': it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Invocation run = Wbiohost(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    }
}

// Every help names the fingers and gives --wait in words; a command's help
// also lists the options that come before the command.
TEST_F(WbiohostCommandLine, EveryHelpNamesTheFingersAndTheProgramsOptions) {
    // `command` says whether the help belongs to a command. "chip seed" and "device create" are
    // there because help has to work for commands of two words as well.
    const struct {
        const char* arguments;
        bool command;
    } helps[] = {{"--help", false},
                 {"enroll --help", true},
                 {"delete --help", true},
                 {"chip seed --help", true},
                 {"device create --help", true}};
    for (const auto& h : helps) {
        SCOPED_TRACE(h.arguments);
        const Invocation run = Wbiohost(h.arguments);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Fingers (--finger): 1 right-thumb, 2 right-index, 3 right-middle, "
                               "4 right-ring, 5 right-little, 6 left-thumb, 7 left-index, 8 "
                               "left-middle, 9 left-ring, 10 left-little."),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("--wait SECONDS "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("0 (do not wait) to 86400 (a day)"), std::string::npos) << run.out;
        // The bare notation for a number's type and range must not show through; the line above
        // requires the range in words.
        EXPECT_EQ(run.out.find("UINT:INT"), std::string::npos) << run.out;
        // Compares presence with the flag, so the heading is required in a command's help and
        // forbidden in the program's own, where those options are the main list.
        EXPECT_EQ(run.out.find("Options before the command") != std::string::npos, h.command)
            << run.out;
    }
    // A command whose one word is missing is a usage error like any other.
    for (const char* arguments : {"power", "control firmware"}) {
        // "power" lacks its event and "control firmware" its file. Both must end with 2 and a
        // pointer to the help, not run with an empty value.
        SCOPED_TRACE(arguments);
        const Invocation run = Wbiohost(arguments);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(" needs "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\nRun 'wbiohost --help' for usage.\n"), std::string::npos)
            << run.err;
    }
}

// Every command that takes --finger takes its number, with any leading zeros,
// or its name.
TEST_F(WbiohostCommandLine, EveryFingerOptionTakesNumbersAndNames) {
    CreateDevice();
    const std::string alice = std::string(" --user ") + kAlice + " --finger ";
    // Names and numbers are mixed across rows on the same enrollments, so they must lead to the
    // same finger: right-index is enrolled by name and verified as 0002, 00010 is enrolled and
    // identified as left-little. Leading zeros do not make a number octal, or 00010 would be 8.
    // The second delete finds no record and ends with 1, yet still names the finger.
    const struct {
        std::string arguments;
        int status;
        const char* finger;
    } cases[] = {
        {"enroll" + alice + "right-index", 0, "finger: 2\n"},
        {"enroll" + alice + "00010", 0, "finger: 10\n"},
        {"identify" + alice + "left-little", 0, "finger: 10\n"},
        {"verify" + alice + "0002", 0, "finger: 2\n"},
        {std::string("chip seed --user ") + kBob + " --finger left-thumb --host-uuid " + kOtherHost,
         0, "finger: 6"},
        {"delete" + alice + "right-index", 0, "finger: 2\n"},
        {"delete" + alice + "right-index", 1, "finger: 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Invocation run = Wbiohost(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.finger), std::string::npos) << run.out << run.err;
    }
}

// With --json everything is said once, on stdout, one object per line, in
// snake_case and with booleans as booleans; refusals of the command line too.
TEST_F(WbiohostCommandLine, JsonSaysEverythingOnceInSnakeCase) {
    // These run before the device is created, and "--json list" depends on it: once the enrollment
    // below has made a database, that command no longer has this error to give.
    const struct {
        const char* arguments;
        const char* error;
    } refused[] = {
        {"--json frobnicate", "frobnicate"},
        {"--json enroll --finger 2", "--user SID is required"},
        {"--json list", "no template database"},
        {"--json enroll --user S-1-5-18 --finger 11",
         "'11' is not a finger: a number from 1 to 10"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments);
        const Invocation run = Wbiohost(c.arguments);
        EXPECT_EQ(run.status, 2);
        // The error is said on stdout as JSON, so a reader of that stream misses nothing, and
        // repeating it on stderr would say it twice. The single object checked next rules out a
        // repeat on stdout.
        EXPECT_EQ(run.err, "");
        const std::vector<nlohmann::json> lines = JsonLines(run);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_NE(lines[0].value("error", "").find(c.error), std::string::npos) << run.out;
    }

    CreateDevice();
    const Invocation enrolled =
        Wbiohost(std::string("--json enroll --user ") + kAlice + " --finger 2");
    ASSERT_EQ(enrolled.status, 0) << enrolled.out << enrolled.err;
    const Invocation dumped = Wbiohost("--json db dump");
    // Objects of an enrollment and of a dump are checked together, so the naming rule is tried on
    // operation results and on table rows alike.
    std::vector<nlohmann::json> objects = JsonLines(enrolled);
    for (const nlohmann::json& line : JsonLines(dumped)) {
        objects.push_back(line);
    }
    bool used = false;
    for (const nlohmann::json& object : objects) {
        for (const auto& [key, value] : object.items()) {
            // A space or a dash in a key would break snake_case, as in "in use" or "in-use". The
            // loop visits the keys of each object itself, not those of objects nested in its
            // values.
            EXPECT_EQ(key.find_first_of(" -"), std::string::npos) << key;
        }
        if (object.contains("in_use")) {
            EXPECT_TRUE(object["in_use"].is_boolean()) << object.dump();
            // Stays true once an occupied slot was seen. The check after the loop then proves that
            // the dump showed the enrollment and that the boolean check above had something to
            // look at.
            used = used || object["in_use"] == true;
        }
        if (object.value("operation", "") == "EngineAdapterCommitEnrollment") {
            // The rule on spaces is for keys; the value is finger 2 in words, spelled as the plain
            // list prints it.
            EXPECT_EQ(object["finger_name"], "right index finger");
        }
    }
    EXPECT_TRUE(used) << dumped.out;
}

}  // namespace
