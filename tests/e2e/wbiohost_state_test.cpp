// What wbiohost does with its state folder: one command at a time on it, a
// database made only where one is meant to be, what an open reconciles said,
// folders and files it cannot use named, private files, and names in any
// script.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "wbiohost_process.h"

namespace {

namespace fs = std::filesystem;
using namespace wbiohost_test;

// Holds the state folder's lock from this process, as another command would.
class HeldLock {
  public:
    explicit HeldLock(const fs::path& folder)
        : m_descriptor(open((folder / "wbiohost.lock").c_str(), O_RDWR | O_CREAT, 0600)) {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        EXPECT_EQ(fcntl(m_descriptor, F_SETLK, &range), 0) << std::strerror(errno);
    }
    ~HeldLock() { Release(); }
    void Release() {
        if (m_descriptor >= 0) {
            close(m_descriptor);
            m_descriptor = -1;
        }
    }

  private:
    int m_descriptor;
};

unsigned ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

bool InUseOnChip(const std::vector<nlohmann::json>& chip, const std::string& identity) {
    for (const nlohmann::json& line : chip) {
        if (line.value("item", "") == "chip slot" && line.value("in_use", false) &&
            line.value("identity", nlohmann::json()) == SidObject(identity)) {
            return true;
        }
    }
    return false;
}

TEST_F(WbiohostCommandLine, ASecondCommandWaitsForTheFirstAndSaysForWhom) {
    CreateDevice();
    const std::string holder = std::to_string(getpid());
    HeldLock lock(m_state);

    // Busy past its wait: exit 2, the holder named, nothing done. The wait is
    // said on stderr: stdout holds only what the command printed. --wait 0
    // does not wait, and says so.
    const struct {
        const char* wait;
        std::string said;
        bool waits;
    } waits[] = {
        {"1", "is busy: process " + holder + " is still using it after 1 s", true},
        {"0", "is busy: process " + holder + " is using it, and --wait 0 does not wait", false},
    };
    for (const auto& w : waits) {
        SCOPED_TRACE(w.wait);
        const Invocation busy =
            Wbiohost(std::string("--wait ") + w.wait + " enroll --user " + kAlice + " --finger 2");
        EXPECT_EQ(busy.status, 2) << busy.out << busy.err;
        EXPECT_EQ(busy.err.find("waiting for process " + holder) != std::string::npos, w.waits)
            << busy.err;
        EXPECT_EQ(busy.out.find("waiting for"), std::string::npos) << busy.out;
        EXPECT_NE(busy.err.find(w.said), std::string::npos) << busy.err;
        EXPECT_FALSE(fs::exists(m_state / "templates.db"));
    }
    // With --json the wait is a note on stdout, one object on its line.
    const Invocation json =
        Wbiohost(std::string("--json --wait 1 enroll --user ") + kAlice + " --finger 2");
    ASSERT_FALSE(JsonLines(json).empty()) << json.out;
    EXPECT_NE(JsonLines(json).front().value("note", "").find("waiting for process " + holder),
              std::string::npos)
        << json.out;

    // Released while it waits: the command goes on, having said once that it waited.
    auto waiting = std::async(std::launch::async, [this] {
        return Wbiohost(std::string("--wait 20 enroll --user ") + kAlice + " --finger 2");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    lock.Release();
    const Invocation enrolled = waiting.get();
    EXPECT_EQ(enrolled.status, 0) << enrolled.out << enrolled.err;
    size_t said = 0;
    for (size_t at = enrolled.err.find("waiting for"); at != std::string::npos;
         at = enrolled.err.find("waiting for", at + 1)) {
        ++said;
    }
    EXPECT_EQ(said, 1u) << enrolled.err;
    EXPECT_EQ(Wbiohost("list").status, 0);
}

TEST_F(WbiohostCommandLine, OnlyEnrollOnFirstUseOrDbCreateMakesADatabase) {
    // A fresh folder: a read command names the missing database and makes nothing.
    for (const char* command :
         {"list", "identify --unknown", "delete --user S-1-5-18 --all --yes"}) {
        SCOPED_TRACE(command);
        const Invocation run = Wbiohost(command);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find("no template database " + (m_state / "templates.db").string()),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(m_state / "templates.db"));
        EXPECT_FALSE(fs::exists(m_state / "device.state"));
    }
    CreateDevice();
    const std::string alice = std::string("--user ") + kAlice + " --finger 2";
    ASSERT_EQ(Wbiohost("enroll " + alice).status, 0);

    // A mistyped --database is never created, whatever the command: the chip
    // keeps the template and the real database its record.
    const fs::path mistyped = m_state / "mistyped.db";
    for (const std::string& command :
         {std::string("list"), "enroll --user " + std::string(kBob) + " --finger 7",
          std::string("erase --yes")}) {
        SCOPED_TRACE(command);
        const Invocation run = Wbiohost("--database " + Quoted(mistyped.string()) + " " + command);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find("no template database " + mistyped.string()), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(mistyped));
    }
    EXPECT_TRUE(InUseOnChip(JsonLines(Wbiohost("--json chip list")), kAlice));
    EXPECT_EQ(Wbiohost("identify " + alice).status, 0);

    // db create makes one where asked, and never over an existing one.
    const fs::path other = m_state / "other.db";
    const Invocation created =
        Wbiohost("--database " + Quoted(other.string()) + " db create --yes");
    EXPECT_EQ(created.status, 0) << created.out << created.err;
    EXPECT_TRUE(fs::exists(other));
    const Invocation again = Wbiohost("db create --yes");
    EXPECT_EQ(again.status, 2) << again.out << again.err;
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
}

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WbiohostCommandLine, ADamagedDatabaseIsRefusedBeforeItsOpenChangesAnything) {
    CreateDevice();  // 10 slots: a database of 1240 bytes
    const std::string alice = std::string("--user ") + kAlice + " --finger 2";
    ASSERT_EQ(Wbiohost("enroll " + alice).status, 0);
    const fs::path database = m_state / "templates.db";
    const std::string healthy = FileBytes(database);
    ASSERT_EQ(healthy.size(), 1240u);
    std::string noise(1240, '\0');
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    std::string badType = healthy;
    badType[1] = 7;  // slot 0 in use, identity type 7
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "0 bytes, where this device's 10 slots make 1240"},
        {"one byte", std::string(1, '\1'), "1 bytes"},
        {"100 bytes", healthy.substr(0, 100), "100 bytes"},
        {"a byte short", healthy.substr(0, 1239), "1239 bytes"},
        {"a byte long", healthy + '\0', "1241 bytes"},
        {"5000 bytes", std::string(5000, '\0'), "5000 bytes"},
        {"noise", noise, "slot "},
        {"unknown identity type", badType, "slot 0: identity type 7"},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        std::ofstream(database, std::ios::binary | std::ios::trunc) << damaged.bytes;
        for (const std::string& command : {std::string("list"), "identify " + alice,
                                           std::string("enroll --user ") + kBob + " --finger 7"}) {
            SCOPED_TRACE(command);
            const Invocation run = Wbiohost(command);
            EXPECT_EQ(run.status, 2) << run.out << run.err;
            EXPECT_NE(run.err.find("the template database " + database.string() +
                                   " cannot be this device's: " + damaged.reason),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(FileBytes(database), damaged.bytes);
        }
        EXPECT_TRUE(InUseOnChip(JsonLines(Wbiohost("--json chip list")), kAlice));
    }
    std::ofstream(database, std::ios::binary | std::ios::trunc) << healthy;
    EXPECT_EQ(Wbiohost("identify " + alice).status, 0);

    // Recovery is asked for: a healthy database is not "recovered"; a damaged
    // one is kept aside as it is, and a new one made, which deletes this
    // host's templates on the chip and says which.
    const Invocation healthyRecover = Wbiohost("db recover --yes");
    EXPECT_EQ(healthyRecover.status, 2) << healthyRecover.out << healthyRecover.err;
    EXPECT_NE(healthyRecover.err.find("is not damaged: nothing to recover"), std::string::npos);
    EXPECT_EQ(FileBytes(database), healthy);
    std::ofstream(database, std::ios::binary | std::ios::trunc) << noise;
    const Invocation recovered = Wbiohost("--json db recover --yes");
    EXPECT_EQ(recovered.status, 0) << recovered.out << recovered.err;
    std::string aside;
    bool saidRemoved = false;
    for (const nlohmann::json& line : JsonLines(recovered)) {
        aside = line.value("damaged_database_kept_as", aside);
        saidRemoved = saidRemoved ||
                      (line.value("item", "") == "reconciled" && line.value("side", "") == "chip" &&
                       line.value("identity", nlohmann::json()) == SidObject(kAlice));
    }
    ASSERT_FALSE(aside.empty()) << recovered.out;
    EXPECT_EQ(FileBytes(aside), noise);
    EXPECT_EQ(FileBytes(database), std::string(1240, '\0'));
    EXPECT_TRUE(saidRemoved) << recovered.out;
    EXPECT_FALSE(InUseOnChip(JsonLines(Wbiohost("--json chip list")), kAlice));
    EXPECT_EQ(Wbiohost("list").status, 0);
}

TEST_F(WbiohostCommandLine, ADestructiveCommandAsksOnATerminalAndNeedsYesWithoutOne) {
    CreateDevice();
    const std::string alice = std::string("--user ") + kAlice + " --finger 2";
    ASSERT_EQ(Wbiohost("enroll " + alice).status, 0);
    const fs::path database = m_state / "templates.db";
    const std::string records = FileBytes(database);
    const std::string elsewhere = "--database " + Quoted((m_state / "new.db").string());
    const struct {
        std::string command;
        const char* names;  // what the question says will go
    } commands[] = {
        {"erase", "every record of the template database and this host's templates"},
        {elsewhere + " db create", "this host's templates on the chip"},
        {"chip clear", "every template on the chip, of every host"},
        {"db recover", "this host's templates on the chip"},
        {std::string("delete --user ") + kAlice + " --all", "every finger of"},
    };
    for (const auto& destructive : commands) {
        SCOPED_TRACE(destructive.command);
        const Invocation script = Wbiohost(destructive.command);
        EXPECT_EQ(script.status, 2) << script.out << script.err;
        EXPECT_NE(script.err.find("say --yes to go on. Nothing was changed"), std::string::npos)
            << script.err;
        const Invocation declined = WbiohostOnATerminal(destructive.command, "n");
        EXPECT_EQ(declined.status, 1) << declined.out << declined.err;
        EXPECT_NE(declined.out.find(std::string("deletes ") + destructive.names), std::string::npos)
            << declined.out;
        EXPECT_NE(declined.out.find("Go on? [y/N]"), std::string::npos) << declined.out;
        EXPECT_NE(declined.out.find("Nothing was changed"), std::string::npos) << declined.out;
        EXPECT_TRUE(InUseOnChip(JsonLines(Wbiohost("--json chip list")), kAlice));
        EXPECT_EQ(FileBytes(database), records);
        EXPECT_FALSE(fs::exists(m_state / "new.db"));
    }
    // A yes on the terminal goes on.
    const Invocation confirmed =
        WbiohostOnATerminal(std::string("delete --user ") + kAlice + " --all", "y");
    EXPECT_EQ(confirmed.status, 0) << confirmed.out << confirmed.err;
    EXPECT_FALSE(InUseOnChip(JsonLines(Wbiohost("--json chip list")), kAlice));
}

TEST_F(WbiohostCommandLine, ADatabaseBelongsToTheDeviceItWasMadeFor) {
    CreateDevice();
    const fs::path shared = m_state / "shared.db";
    const std::string onShared = "--database " + Quoted(shared.string()) + " ";
    const std::string alice = std::string("--user ") + kAlice + " --finger 2";
    ASSERT_EQ(Wbiohost(onShared + "db create --yes").status, 0);
    ASSERT_EQ(Wbiohost(onShared + "enroll " + alice).status, 0);
    EXPECT_TRUE(fs::exists(m_state / "shared.db.device"));
    const std::string records = FileBytes(shared);

    // A second state folder, a device of its own, the same database.
    const fs::path second = m_state / "second";
    const auto inSecond = [&](const std::string& arguments) {
        return WbiohostWithout("", "--state-dir " + Quoted(second.string()) + " " + arguments);
    };
    ASSERT_EQ(inSecond("device create --slots 10 --enroll-count 4").status, 0);
    for (const std::string& command :
         {std::string("list"), "identify " + alice,
          "enroll --user " + std::string(kBob) + " --finger 7", std::string("erase --yes"),
          "delete --user " + std::string(kAlice) + " --all --yes"}) {
        SCOPED_TRACE(command);
        const Invocation run = inSecond(onShared + command);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(
            run.err.find("the template database " + shared.string() + " belongs to another device"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(FileBytes(shared), records);
    }
    EXPECT_TRUE(InUseOnChip(JsonLines(Wbiohost("--json chip list")), kAlice));
    EXPECT_EQ(Wbiohost(onShared + "identify " + alice).status, 0);

    // An owner file that is not one is refused too; without one, the first
    // device to use the database keeps it.
    std::ofstream(m_state / "shared.db.device", std::ios::trunc) << "not an owner\n";
    const Invocation damaged = Wbiohost(onShared + "list");
    EXPECT_EQ(damaged.status, 2) << damaged.out << damaged.err;
    EXPECT_NE(damaged.err.find("shared.db.device is damaged"), std::string::npos) << damaged.err;
    fs::remove(m_state / "shared.db.device");
    EXPECT_EQ(Wbiohost(onShared + "list").status, 0);
    EXPECT_EQ(inSecond(onShared + "list").status, 2);
}

// The "chip" field of an erase's result line.
std::string ChipAfterErase(const Invocation& run) {
    for (const nlohmann::json& line : JsonLines(run)) {
        if (line.value("command", "") == "erase") {
            return line.value("chip", "");
        }
    }
    return "no result line in: " + run.out + run.err;
}

TEST_F(WbiohostCommandLine, AnEraseSaysWhatTheChipHoldsAfterIt) {
    CreateDevice();
    ASSERT_EQ(Wbiohost(std::string("enroll --user ") + kAlice + " --finger 2").status, 0);
    // A database that cannot be erased: a folder where the file was.
    const fs::path database = m_state / "templates.db";
    fs::rename(database, m_state / "templates.db.saved");
    fs::create_directory(database);
    fs::create_directory(database / "keep");
    const Invocation failed = Wbiohost("--json erase --yes");
    EXPECT_NE(failed.status, 0) << failed.out << failed.err;
    const std::string chip = ChipAfterErase(failed);
    const bool onChip = InUseOnChip(JsonLines(Wbiohost("--json chip list")), kAlice);
    EXPECT_EQ(chip.find("1 template of this host still on the chip") != std::string::npos, onChip)
        << chip;
    EXPECT_EQ(chip.find("no template of this host left") != std::string::npos, !onChip) << chip;

    // Erased for real: nothing of this host is left, and that is what it says.
    fs::remove_all(database);
    fs::rename(m_state / "templates.db.saved", database);
    const Invocation erased = Wbiohost("--json erase --yes");
    EXPECT_EQ(erased.status, 0) << erased.out << erased.err;
    EXPECT_EQ(ChipAfterErase(erased), "no template of this host left; other hosts' kept");
    EXPECT_FALSE(InUseOnChip(JsonLines(Wbiohost("--json chip list")), kAlice));
}

TEST_F(WbiohostCommandLine, WhatAnOpenReconcilesIsSaidOnEachSide) {
    CreateDevice();
    ASSERT_EQ(Wbiohost(std::string("enroll --user ") + kAlice + " --finger 2").status, 0);

    // A template of this host with no record: the open deletes it from the chip.
    ASSERT_EQ(
        Wbiohost(std::string("chip seed --user ") + kDave + " --finger 1 --host-uuid " + kThisHost)
            .status,
        0);
    const Invocation listed = Wbiohost("list");
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    const size_t result = listed.out.find("QueryByContent");
    const size_t said = listed.out.find(std::string("reconciled: removed the chip template in "
                                                    "slot 1: ") +
                                        kDave + ", right thumb (1)");
    EXPECT_NE(said, std::string::npos) << listed.out;
    EXPECT_LT(result, said) << "said after the command's result\n" << listed.out;
    EXPECT_FALSE(InUseOnChip(JsonLines(Wbiohost("--json chip list")), kDave));

    // The chip emptied elsewhere: the open clears the record, and says so in JSON too.
    ASSERT_EQ(Wbiohost("chip clear --yes").status, 0);
    const Invocation json = Wbiohost("--json list");
    EXPECT_EQ(json.status, 0) << json.out << json.err;
    bool reported = false;
    for (const nlohmann::json& line : JsonLines(json)) {
        if (line.value("item", "") == "reconciled") {
            EXPECT_EQ(line["side"], "database");
            EXPECT_EQ(line["slot"], 0);
            EXPECT_EQ(line["identity"], SidObject(kAlice));
            EXPECT_EQ(line["finger"], 2);
            reported = true;
        }
    }
    EXPECT_TRUE(reported) << json.out;
    // Nothing left to reconcile: nothing said.
    EXPECT_EQ(Wbiohost("list").out.find("reconciled"), std::string::npos);
}

// A state folder the command may read but not write, or not even read: named
// for what it is, never blamed on the database or on the log folder. Run as
// an unprivileged user (root may write anywhere).
TEST_F(WbiohostCommandLine, AFolderThatCannotBeWrittenOrReadIsNamed) {
    std::string as;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "root without setpriv: no unprivileged user to run as";
        }
        as = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    const fs::path state = m_state / "state";
    const auto run = [&](const std::string& arguments) {
        return WbiohostWithout(as, "--state-dir " + Quoted(state.string()) + " " + arguments);
    };
    ASSERT_EQ(chmod(m_state.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(
        chown(state.c_str(), geteuid() == 0 ? 65534 : getuid(), geteuid() == 0 ? 65534 : getgid()),
        0);
    const Invocation enrolled = run(std::string("enroll --user ") + kAlice + " --finger 2");
    ASSERT_EQ(enrolled.status, 0) << enrolled.out << enrolled.err;

    const struct {
        unsigned folderMode;
        const char* said;
    } cases[] = {{0500, "cannot be written"}, {0300, "cannot be read"}, {0000, "cannot be read"}};
    for (const auto& c : cases) {
        for (const char* command : {"list", "chip list"}) {
            SCOPED_TRACE(std::string(c.said) + ", " + command);
            ASSERT_EQ(chmod(state.c_str(), c.folderMode), 0);
            const Invocation listed = run(command);
            EXPECT_EQ(listed.status, 2) << listed.out << listed.err;
            EXPECT_NE(listed.err.find("the state folder " + state.string() + " " + c.said),
                      std::string::npos)
                << listed.err;
            EXPECT_EQ(listed.err.find("damaged"), std::string::npos) << listed.err;
            // A read command refused on a read-only folder says why it writes there.
            EXPECT_EQ(listed.err.find("every command writes there") != std::string::npos,
                      c.folderMode == 0500)
                << listed.err;
        }
    }
    // A file that cannot be written, or not even read, in a folder that can:
    // named for what it lacks, reading first.
    ASSERT_EQ(chmod(state.c_str(), 0700), 0);
    const struct {
        const char* file;
        const char* what;
        unsigned mode;
        const char* said;
    } files[] = {{"templates.db", "the template database", 0400, "cannot be written"},
                 {"templates.db", "the template database", 0000, "cannot be read"},
                 {"templates.db", "the template database", 0200, "cannot be read"},
                 {"device.state", "the device state file", 0400, "cannot be written"},
                 {"device.state", "the device state file", 0000, "cannot be read"}};
    for (const auto& f : files) {
        SCOPED_TRACE(std::string(f.file) + " " + f.said);
        const fs::path path = state / f.file;
        ASSERT_EQ(chmod(path.c_str(), f.mode), 0);
        const Invocation listed = run("list");
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(listed.status, 2) << listed.out << listed.err;
        EXPECT_NE(listed.err.find(std::string(f.what) + " " + path.string() + " " + f.said),
                  std::string::npos)
            << listed.err;
    }
}

TEST_F(WbiohostCommandLine, TheStateIsPrivateAndNeverPutInASharedFolder) {
    const fs::path state = m_state / "new" / "state";
    const Invocation enrolled =
        WbiohostWithout("umask 022;", "--state-dir " + Quoted(state.string()) + " enroll --user " +
                                          kAlice + " --finger 2");
    ASSERT_EQ(enrolled.status, 0) << enrolled.out << enrolled.err;
    EXPECT_EQ(ModeOf(state), 0700u);
    for (const char* file : {"device.state", "templates.db", "wbiohost.lock"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ModeOf(state / file), 0600u);
    }

    // No home of the user's and no --state-dir: refused, with how to choose one.
    const Invocation homeless = WbiohostWithout("env -u HOME -u XDG_DATA_HOME", "list");
    EXPECT_EQ(homeless.status, 2) << homeless.out << homeless.err;
    EXPECT_NE(homeless.err.find("--state-dir DIR"), std::string::npos) << homeless.err;
    const Invocation empty = WbiohostWithout("", "--state-dir '' list");
    EXPECT_EQ(empty.status, 2) << empty.out << empty.err;
    EXPECT_NE(empty.err.find("--state-dir is empty"), std::string::npos) << empty.err;
}

// The demo runs over a device of its own and writes its logs into a temporary
// folder of its own: it needs no home and leaves the default state folder alone.
TEST_F(WbiohostCommandLine, DemoNeedsNoStateFolder) {
    // Temporary folders in one of the test's own, to see what is left there.
    const fs::path temporary = m_state / "tmp";
    ASSERT_TRUE(fs::create_directory(temporary));
    const std::string environment =
        "env -u HOME -u XDG_DATA_HOME TMPDIR=" + Quoted(temporary.string());
    const auto logFolders = [&temporary] {
        size_t count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(temporary)) {
            count += entry.path().filename().string().rfind("wbiohost-demo-logs-", 0) == 0;
        }
        return count;
    };
    const Invocation demo = WbiohostWithout(environment, "demo");
    EXPECT_EQ(demo.status, 0) << demo.out << demo.err;
    EXPECT_NE(demo.out.find("steps ran as expected"), std::string::npos) << demo.out;
    // Fingers by name, as every other command says them.
    EXPECT_NE(demo.out.find("-1001, right index finger\n"), std::string::npos) << demo.out;
    EXPECT_EQ(demo.out.find("sub-factor"), std::string::npos) << demo.out;
    // Its temporary log folder goes with it, unless --keep-logs: then the
    // files are listed and the folder named, and they are there.
    EXPECT_EQ(demo.out.find("Log files written:\n"), std::string::npos) << demo.out;
    EXPECT_NE(demo.out.find("The demo's log files were removed with their temporary folder; "
                            "--keep-logs keeps them"),
              std::string::npos)
        << demo.out;
    EXPECT_EQ(logFolders(), 0u);
    const Invocation kept = WbiohostWithout(environment, "demo --keep-logs");
    EXPECT_EQ(kept.status, 0) << kept.out << kept.err;
    const size_t logs = kept.out.find("Log files written:\n");
    ASSERT_NE(logs, std::string::npos) << kept.out;
    const std::string listed = kept.out.substr(logs);
    const std::string said = "The demo's log files are kept in ";
    const size_t folderAt = listed.find(said);
    ASSERT_NE(folderAt, std::string::npos) << listed;
    const std::string folder =
        listed.substr(folderAt + said.size(), listed.find('\n', folderAt) - folderAt - said.size());
    EXPECT_NE(folder.find("wbiohost-demo-logs-"), std::string::npos) << folder;
    EXPECT_NE(listed.find(folder + "/Engine_"), std::string::npos) << listed;
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(logFolders(), 1u);
}

// é, a CJK name and an emoji (beyond U+FFFF: a surrogate pair in WCHAR text)
// in the state folder and in a database path elsewhere, from enrollment to
// identification; a path that is not UTF-8 is refused as such.
TEST_F(WbiohostCommandLine, StateFoldersAndDatabasesWithNamesInAnyScript) {
    const fs::path state = m_state / "caf\xC3\xA9 \xE6\x8C\x87\xE7\xBA\xB9 \xF0\x9F\x94\x91";
    const fs::path databaseFolder = m_state / "\xE6\x95\xB0\xE6\x8D\xAE \xF0\x9F\x98\x80";
    ASSERT_TRUE(fs::create_directory(databaseFolder));
    const fs::path database = databaseFolder / "mod\xC3\xA8les.db";
    const std::string where = "--state-dir " + Quoted(state.string());
    const std::string alice = std::string(" --user ") + kAlice + " --finger 2";

    ASSERT_EQ(WbiohostWithout("", where + " device create --enroll-count 3").status, 0);
    const struct {
        std::string arguments;
        int status;
        std::string said;
    } steps[] = {
        {"--database " + Quoted(database.string()) + " db create --yes", 0, database.string()},
        {"--database " + Quoted(database.string()) + " enroll" + alice, 0, "S_OK"},
        {"--database " + Quoted(database.string()) + " identify" + alice, 0, kAlice},
        {"enroll" + alice, 0, "Created the template database " + (state / "templates.db").string()},
        {"list", 0, std::string("record: ") + kAlice},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.arguments);
        const Invocation run = WbiohostWithout("", where + " " + step.arguments);
        EXPECT_EQ(run.status, step.status) << run.out << run.err;
        EXPECT_NE(run.out.find(step.said), std::string::npos) << run.out << run.err;
    }
    EXPECT_TRUE(fs::is_regular_file(database));
    EXPECT_TRUE(fs::is_regular_file(state / "device.state"));
    EXPECT_TRUE(fs::is_regular_file(state / "templates.db"));

    for (const std::string& bad :
         {"--state-dir " + Quoted((m_state / "caf\xE9").string()),
          where + " --database " + Quoted((m_state / "x\xFF.db").string())}) {
        SCOPED_TRACE(bad);
        const Invocation run = WbiohostWithout("", bad + " list");
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find("is not valid UTF-8"), std::string::npos) << run.err;
    }
}

// Any identifier authority keeps its SID on the chip, and any enroll count
// can be served.
TEST_F(WbiohostCommandLine, IdentitiesAndEnrollCountsTheChipAccepts) {
    CreateDevice();
    ASSERT_EQ(Wbiohost("device create --enroll-count 70 --slots 4").status, 2);  // one exists
    fs::remove(m_state / "device.state");
    ASSERT_EQ(Wbiohost("device create --enroll-count 70 --slots 4").status, 0);
    const struct {
        const char* user;
        const char* finger;
        const char* fingerName;
    } cases[] = {
        {"S-1-256-1", "3", "right middle finger (3)"},
        {"S-1-281474976710655-7-8", "010", "left little finger (10)"},  // decimal, not octal
        {kAlice, "08", "left middle finger (8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const std::string who = std::string("--user ") + c.user + " --finger " + c.finger;
        const Invocation enrolled = Wbiohost("enroll " + who);
        EXPECT_EQ(enrolled.status, 0) << enrolled.out << enrolled.err;
        EXPECT_NE(enrolled.out.find("sample 69 accepted, 0 to go"), std::string::npos)
            << enrolled.out.substr(enrolled.out.size() > 2000 ? enrolled.out.size() - 2000 : 0)
            << enrolled.err;
        const Invocation identified = Wbiohost("identify " + who);
        EXPECT_EQ(identified.status, 0) << identified.out << identified.err;
        EXPECT_NE(identified.out.find(std::string("identity: ") + c.user), std::string::npos)
            << identified.out;
        EXPECT_NE(Wbiohost("list").out.find(std::string("record: ") + c.user + ", " + c.fingerName),
                  std::string::npos);
    }
}

}  // namespace

namespace {

// A path of something wbiohost needs that is of the wrong kind (a folder for
// a file, a file for a folder): named for what it is and left as it was. The
// settings only steer log retention: the command goes on, old logs kept.
TEST_F(WbiohostCommandLine, APathOfTheWrongKindIsNamedForWhatItIs) {
    CreateDevice();
    ASSERT_EQ(Wbiohost(std::string("enroll --user ") + kAlice + " --finger 2").status, 0);
    const fs::path folderDatabase = m_state / "folder.db";
    ASSERT_TRUE(fs::create_directory(folderDatabase));
    const fs::path fileState = m_state / "plain-file";
    std::ofstream(fileState) << "not a folder\n";
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string arguments;
        int status;
        std::string said;
    } cases[] = {
        {"a database that is a folder, dumped", [] {},
         "--state-dir " + Quoted(m_state.string()) + " --database " +
             Quoted(folderDatabase.string()) + " db dump",
         2, "the template database " + folderDatabase.string() + " is a folder, not a file"},
        {"a state folder that is a file", [] {},
         "--state-dir " + Quoted(fileState.string()) + " list", 2,
         "the state folder " + fileState.string() + " is a file, not a folder"},
        {"a settings file that is a folder",
         [this] { fs::create_directory(m_state / "settings.json"); },
         "--state-dir " + Quoted(m_state.string()) + " list", 0,
         "Old log files kept: the settings file " + (m_state / "settings.json").string() +
             " is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const Invocation run = WbiohostWithout("", c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
    }
    EXPECT_TRUE(fs::is_directory(folderDatabase));
    EXPECT_EQ(ReadFile(fileState), "not a folder\n");
}

}  // namespace

namespace {

// `folder` / a name of as many characters as make the whole path `length` long.
fs::path PathOfLength(const fs::path& folder, size_t length) {
    const size_t used = folder.string().size() + 1;
    EXPECT_LT(used, length) << folder;
    return folder / std::string(length - used, 'p');
}

// Windows, and its stand-in, take no path of 260 characters or more; a
// database needs room for the names saved beside it (<path>.device.new the
// longest). Too long is said with the length and the limit before anything
// is made; the longest that fits works.
TEST_F(WbiohostCommandLine, APathTooLongForTheAdaptersIsSaidBeforeAnythingIsMade) {
    CreateDevice();
    const fs::path longest = PathOfLength(m_state, 248);
    const fs::path deep = PathOfLength(m_state, 237);  // a folder not made yet
    const Invocation fits = Wbiohost("--database " + Quoted(longest.string()) + " db create --yes");
    EXPECT_EQ(fits.status, 0) << fits.out << fits.err;
    EXPECT_TRUE(fs::exists(longest));

    const struct {
        const char* name;
        std::string arguments;
        std::string said;
        fs::path absent;
    } cases[] = {
        {"a database one character too long",
         "--state-dir " + Quoted(m_state.string()) + " --database " +
             Quoted(PathOfLength(m_state, 249).string()) + " db create --yes",
         "the template database " + PathOfLength(m_state, 249).string() +
             " has too long a path: 249 characters, 11 more for its owner file's save "
             "(<path>.device.new), where a path must stay below 260 characters (248 at most "
             "for this one)",
         PathOfLength(m_state, 249)},
        {"a database far too long",
         "--state-dir " + Quoted(m_state.string()) + " --database " +
             Quoted(PathOfLength(deep, 300).string()) + " db create --yes",
         "has too long a path: 300 characters", PathOfLength(deep, 300)},
        {"a state folder whose files would be too long",
         "--state-dir " + Quoted(deep.string()) + " enroll --user " + kAlice + " --finger 2",
         "the template database " + (deep / "templates.db").string() +
             " has too long a path: 250 characters",
         deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Invocation run = WbiohostWithout("", c.arguments);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        std::error_code missing;
        EXPECT_FALSE(fs::exists(c.absent, missing)) << missing.message();
    }
}

}  // namespace
