// Several wbiohost processes on one state folder at once, as shell loops run
// them: enrolling, deleting and listing for a few seconds. Every command that
// said it succeeded must have happened, and every failure must be the wait for
// another command running out, never a damaged database or a failed device.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "wbiohost_process.h"

namespace {

using namespace wbiohost_test;

constexpr auto kRunTime = std::chrono::seconds(4);
constexpr unsigned kEnrollLoops = 2;
// Enough slots that the chip never fills within the run.
constexpr unsigned kSlots = 255;

struct Finger {
    std::string user;
    unsigned finger = 0;
    std::string Arguments() const {
        return "--user " + user + " --finger " + std::to_string(finger);
    }
    bool operator<(const Finger& other) const {
        return std::tie(user, finger) < std::tie(other.user, other.finger);
    }
};

// What the loops saw, shared between them.
class Ledger {
  public:
    void Enrolled(const Finger& finger, bool confirmed) {
        std::lock_guard<std::mutex> guard(m_mutex);
        (confirmed ? m_confirmed : m_uncertain).push_back(finger);
    }
    // The oldest confirmed enrollment not yet handed out for deletion.
    std::optional<Finger> NextToDelete() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_nextDeletion >= m_confirmed.size()) {
            return std::nullopt;
        }
        return m_confirmed[m_nextDeletion++];
    }
    void Deleted(const Finger& finger, bool confirmed) {
        std::lock_guard<std::mutex> guard(m_mutex);
        (confirmed ? m_deleted : m_uncertain).push_back(finger);
    }
    void Failed(const std::string& command, const Invocation& run) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_failures.emplace_back(command, run);
    }

    std::vector<Finger> m_confirmed, m_deleted, m_uncertain;
    std::vector<std::pair<std::string, Invocation>> m_failures;
    size_t m_nextDeletion = 0;

  private:
    std::mutex m_mutex;
};

bool Listed(const Invocation& list, const Finger& finger) {
    for (const nlohmann::json& line : JsonLines(list)) {
        if (line.value("item", "") == "record" &&
            line.value("identity", nlohmann::json()) == SidObject(finger.user) &&
            line.value("finger", 0u) == finger.finger) {
            return true;
        }
    }
    return false;
}

TEST_F(WbiohostCommandLine, ConcurrentCommandsLoseNothingTheyConfirmed) {
    ASSERT_EQ(Wbiohost("device create --enroll-count 2 --host-uuid-flag --slots " +
                       std::to_string(kSlots) + " --host-uuid " + kThisHost)
                  .status,
              0);
    // The first use, alone: no loop creates the database behind another's back.
    Ledger ledger;
    const Finger first{"S-1-5-21-40-50-60-1", 1};
    ASSERT_EQ(Wbiohost("enroll " + first.Arguments()).status, 0);
    ledger.Enrolled(first, true);

    const auto deadline = std::chrono::steady_clock::now() + kRunTime;
    const auto running = [&] { return std::chrono::steady_clock::now() < deadline; };
    std::vector<std::thread> loops;
    for (unsigned loop = 0; loop < kEnrollLoops; ++loop) {
        loops.emplace_back([&, loop] {
            for (unsigned n = 0; running(); ++n) {
                const Finger finger{
                    "S-1-5-21-40-50-" + std::to_string(loop) + "-" + std::to_string(1000 + n),
                    1 + n % 10};
                const std::string command = "--json enroll " + finger.Arguments();
                const Invocation run = Wbiohost(command);
                ledger.Enrolled(finger, run.status == 0);
                if (run.status != 0) {
                    ledger.Failed(command, run);
                }
            }
        });
    }
    loops.emplace_back([&] {
        while (running()) {
            const std::optional<Finger> finger = ledger.NextToDelete();
            if (!finger) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            const std::string command = "delete " + finger->Arguments();
            const Invocation run = Wbiohost(command);
            ledger.Deleted(*finger, run.status == 0);
            if (run.status != 0) {
                ledger.Failed(command, run);
            }
        }
    });
    loops.emplace_back([&] {
        // An impatient reader: it gives up at once when the folder is busy.
        while (running()) {
            const Invocation run = Wbiohost("--wait 0 list");
            if (run.status != 0) {
                ledger.Failed("--wait 0 list", run);
            }
        }
    });
    for (std::thread& loop : loops) {
        loop.join();
    }

    ASSERT_GT(ledger.m_confirmed.size(), 0u);
    RecordProperty("enrollments", static_cast<int>(ledger.m_confirmed.size()));
    RecordProperty("deletions", static_cast<int>(ledger.m_deleted.size()));
    for (const auto& [command, run] : ledger.m_failures) {
        SCOPED_TRACE(command + "\n" + run.out + run.err);
        EXPECT_EQ(run.status, 2);
        // Text on stderr, or with --json an object on stdout.
        const std::string said = run.err + run.out;
        EXPECT_TRUE(said.find("is busy") != std::string::npos) << "not a busy folder";
        for (const char* never : {"damaged", "DEVICE_FAILURE", "failed:"}) {
            EXPECT_EQ(said.find(never), std::string::npos) << never;
        }
    }

    std::map<Finger, bool> expected;  // true: listed; false: deleted, never back
    for (const Finger& finger : ledger.m_confirmed) {
        expected[finger] = true;
    }
    for (const Finger& finger : ledger.m_deleted) {
        expected[finger] = false;
    }
    for (const Finger& finger : ledger.m_uncertain) {
        expected.erase(finger);
    }
    const Invocation list = Wbiohost("--json list");
    ASSERT_EQ(list.status, 0) << list.out << list.err;
    EXPECT_EQ(list.out.find("reconciled"), std::string::npos)
        << "the file and the chip went apart\n"
        << list.out;
    for (const auto& [finger, present] : expected) {
        SCOPED_TRACE(finger.Arguments());
        EXPECT_EQ(Listed(list, finger), present);
        if (present) {
            const Invocation identified = Wbiohost("identify " + finger.Arguments());
            EXPECT_EQ(identified.status, 0) << identified.out << identified.err;
            EXPECT_NE(identified.out.find("identity: " + finger.user), std::string::npos)
                << identified.out;
        }
    }

    // The file and the chip stand for the same templates.
    std::multiset<std::pair<std::string, unsigned>> chip, file;
    for (const nlohmann::json& line : JsonLines(Wbiohost("--json chip list"))) {
        if (line.value("item", "") == "chip slot" && line.value("in_use", false)) {
            chip.emplace(line["identity"].dump(), line["finger"]);
        }
    }
    for (const nlohmann::json& line : JsonLines(Wbiohost("--json db dump"))) {
        if (line.value("item", "") == "database slot" && line.value("in_use", false)) {
            file.emplace(line["identity"].dump(), line["finger"]);
        }
    }
    EXPECT_EQ(chip, file);
}

}  // namespace
