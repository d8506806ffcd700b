// Power loss through the loaded libraries: a child enrolls, deletes, reopens
// and reattaches over the persistent simulated device until it is killed at a
// random moment; then the device and the database are reopened, as after a
// restart, and must have kept every finger the child was told was committed,
// with the chip and the database file in step once the open has reconciled them;
// and no finger the child was told was deleted may identify, even before that open.
//
// The kill moments follow a seed that is printed; QOR_POWER_LOSS_SEED=<seed>
// replays the same choices (the timing of each kill still varies a little).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acknowledgement_channel.h"
#include "database_consistency.h"
#include "deleted_fingers.h"
#include "finger.h"
#include "service/service_unit.h"
#include "host/loaded_adapters.h"
#include "ledger.h"
#include "sim/device_state.h"
#include "worker.h"

#if defined(__SANITIZE_ADDRESS__)
#define QOR_POWER_LOSS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_POWER_LOSS_SANITIZED 1
#endif
#endif

namespace powerloss {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Rounds for each form of the chip's template table.
#ifdef QOR_POWER_LOSS_SANITIZED
constexpr int kRounds = 15;
#else
constexpr int kRounds = 50;
#endif
// A loaded machine gets fewer rounds rather than a suite that runs for minutes.
constexpr auto kTimeBudget = std::chrono::seconds(20);
constexpr int kFewestRounds = 8;
// How long a child may take to say anything before it counts as hung.
constexpr auto kSilenceLimit = std::chrono::seconds(30);

constexpr uint8_t kSlots = 10;
constexpr size_t kOtherHostSlot = 9;
constexpr size_t kDatabaseSlotSize = 124;

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t ChosenSeed() {
    if (const char* given = std::getenv("QOR_POWER_LOSS_SEED")) {
        return std::strtoull(given, nullptr, 10);
    }
    return (static_cast<uint64_t>(std::random_device{}()) << 32) | std::random_device{}();
}

// The chip's template table with or without the enrolling host in each entry:
// without it every template counts as this host's.
struct TableForm {
    const char* name;
    bool hostUuids;
};

void PrintTo(const TableForm& form, std::ostream* out) {
    *out << form.name;
}

bool HeldOnChip(const Finger& finger, const std::vector<qorsim::TemplateSlot>& chip,
                const testsupport::ChipOwner& owner) {
    for (const qorsim::TemplateSlot& slot : chip) {
        if (slot.inUse && (!owner.chipKeepsHostUuids || slot.hostUuid == owner.hostUuid) &&
            slot.kind == IdentityCodeOf(finger) && slot.subFactor == SubFactorOf(finger) &&
            slot.identity == StoredIdentityOf(finger)) {
            return true;
        }
    }
    return false;
}

bool RecordedInFile(const Finger& finger, const Bytes& file) {
    const qorsim::IdentityValue identity = StoredIdentityOf(finger);
    for (size_t at = 0; at + kDatabaseSlotSize <= file.size(); at += kDatabaseSlotSize) {
        if (file[at] == 1 && file[at + 1] == IdentityCodeOf(finger) &&
            file[at + 2] == SubFactorOf(finger) &&
            std::equal(identity.begin(), identity.end(), file.begin() + at + 4)) {
            return true;
        }
    }
    return false;
}

class PowerLoss : public ::testing::TestWithParam<TableForm> {
  protected:
    void SetUp() override {
        const qorhost::LoadError error = qorhost::LoadAdapters(
            qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), &m_adapters);
        ASSERT_FALSE(error) << error.message;
        std::string folder = (fs::temp_directory_path() / "qor-power-loss-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        m_deviceFile = m_folder / "device.state";
        m_databaseFile = m_folder / "templates.db";
        const std::string database = m_databaseFile.string();
        m_configuration =
            qorservice::PackageConfiguration(std::wstring(database.begin(), database.end()));
        m_configuration.databaseId = {0x9051105, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        // The children log beside the state; this process writes no log files,
        // so its sinks cost the children nothing.
        fs::create_directories(m_folder / "programdata" / "Velmora" / "WBDI");
        if (const char* before = std::getenv("PROGRAMDATA")) {
            m_programDataBefore = before;
        }
        setenv("PROGRAMDATA", (m_folder / "no-logs").c_str(), 1);

        qorsim::SimConfig config;
        config.enrollCount = 4;
        config.slotCount = kSlots;
        config.hostUuidFlag = GetParam().hostUuids;
        std::string problem;
        ASSERT_TRUE(qorsim::CreateDeviceState(m_deviceFile.string(), config, &problem)) << problem;
        m_owner = testsupport::ChipOwner{config.hostUuid, config.hostUuidFlag};
        if (config.hostUuidFlag) {
            // A template another host enrolled: nothing here may touch it.
            m_otherHostTemplate.inUse = true;
            m_otherHostTemplate.subFactor = 5;
            m_otherHostTemplate.identity = {9, 9, 9};
            m_otherHostTemplate.hostUuid = {0xEE};
            m_otherHostTemplate.finger = 99;
            auto sensor = qorsim::OpenPersistentSensor(m_deviceFile.string(), &problem);
            ASSERT_NE(sensor, nullptr) << problem;
            ASSERT_EQ(sensor->SeedTemplate(kOtherHostSlot, m_otherHostTemplate), 0u);
        }
        // No file yet: the first unit's creation makes the database.
        EXPECT_EQ(StartAndStopUnit(m_configuration), S_OK);
        EXPECT_TRUE(fs::exists(m_databaseFile));
    }

    void TearDown() override {
        if (m_programDataBefore.empty()) {
            unsetenv("PROGRAMDATA");
        } else {
            setenv("PROGRAMDATA", m_programDataBefore.c_str(), 1);
        }
        if (std::getenv("QOR_KEEP_TEST_LOGS") != nullptr) {
            std::printf("power-loss state kept in %s\n", m_folder.c_str());
            return;
        }
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // A service unit created over the device in its state file, as a
    // restarted service creates it (its database opened, or created with
    // `configuration`'s AutoCreate), then torn down, so that no thread of this
    // process is left for the next fork. The creation's result.
    HRESULT StartAndStopUnit(const qorservice::UnitConfiguration& configuration) {
        std::string problem;
        auto sensor = qorsim::OpenPersistentSensor(m_deviceFile.string(), &problem);
        if (sensor == nullptr) {
            ADD_FAILURE() << problem;
            return E_FAIL;
        }
        qorservice::ServiceUnit unit(m_adapters.Tables(), qorhost::UniqueHandle(sensor->Open()),
                                     configuration);
        const char* failed = "";
        const HRESULT created = unit.Create(&failed);
        EXPECT_EQ(created, S_OK) << failed;
        unit.Teardown();
        return created;
    }

    // The database exists from the set-up on: an open that fails must show,
    // not be covered by a new database.
    qorservice::UnitConfiguration ExistingDatabase() const {
        qorservice::UnitConfiguration configuration = m_configuration;
        configuration.autoCreate = false;
        return configuration;
    }

    // One child, killed after `lines` acknowledgements and `delay` more.
    void RunAndKill(uint64_t seed, int lines, std::chrono::microseconds delay) {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            WorkerPlan plan;
            plan.adapters = &m_adapters;
            plan.deviceFile = m_deviceFile.string();
            plan.configuration = ExistingDatabase();
            plan.programData = (m_folder / "programdata").string();
            plan.firstNumber = m_ledger.NextNumber();
            plan.seed = seed;
            plan.acknowledgements = channel[1];
            RunWorker(plan);
        }
        close(channel[1]);
        AcknowledgementReader reader(channel[0]);
        std::string line;
        std::string problem;
        bool heard = true;
        for (int n = 0; n < lines && m_ledger.WorkerError().empty(); ++n) {
            const auto outcome = reader.Next(&line, kSilenceLimit);
            heard = outcome == AcknowledgementReader::Outcome::Line;
            if (!heard) {
                break;
            }
            EXPECT_TRUE(m_ledger.Apply(line, &problem)) << problem;
        }
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (reader.Next(&line, kSilenceLimit) == AcknowledgementReader::Outcome::Line) {
            EXPECT_TRUE(m_ledger.Apply(line, &problem)) << problem;
        }
        close(channel[0]);
        ASSERT_EQ(m_ledger.WorkerError(), "") << "the child failed";
        ASSERT_TRUE(heard) << "the child fell silent";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child ended by itself, status " << status;
    }

    // Both files load whole, whatever moment the kill chose, and nothing but
    // them and their temporary files is in the folder.
    qorsim::DeviceState ExpectWholeFiles() {
        qorsim::DeviceState state;
        std::string problem;
        EXPECT_TRUE(qorsim::ReadDeviceState(m_deviceFile.string(), &state, &problem)) << problem;
        EXPECT_EQ(ReadBytes(m_databaseFile).size(), kSlots * kDatabaseSlotSize);
        const std::set<std::string> known = {"device.state", "device.state.tmp", "templates.db",
                                             "templates.db.tmp", "programdata"};
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            EXPECT_TRUE(known.count(entry.path().filename().string()) == 1) << entry.path();
        }
        return state;
    }

    bool TemporaryFileLeft() const {
        return fs::exists(m_folder / "device.state.tmp") ||
               fs::exists(m_folder / "templates.db.tmp");
    }

    // Every finger acknowledged as committed, and not being deleted, is on the
    // chip as this host's and has its record in the file.
    void ExpectPromisedFingers(const qorsim::DeviceState& state, const char* when) {
        const Bytes file = ReadBytes(m_databaseFile);
        for (const Finger& finger : m_ledger.Promised()) {
            EXPECT_TRUE(HeldOnChip(finger, state.slots, m_owner))
                << NameOf(finger) << " lost from the chip " << when;
            EXPECT_TRUE(RecordedInFile(finger, file))
                << NameOf(finger) << " lost from the database file " << when;
        }
    }

    void CheckAfterRestart() {
        const qorsim::DeviceState killed = ExpectWholeFiles();
        ExpectPromisedFingers(killed, "right after the kill");
        // Before the open below, whose reconciliation would hide a template
        // whose deletion was reported done.
        EXPECT_TRUE(DeletedFingersDoNotIdentify(m_adapters.Tables(), m_deviceFile.string(),
                                                m_ledger.Deleted(), m_checkedDeleted));
        m_temporaryFilesLeft += TemporaryFileLeft() ? 1 : 0;
        // A template committed on the chip whose record was not saved yet, or a
        // record whose template was deleted: the next open puts them in step.
        if (!testsupport::DatabaseInconsistencies(m_databaseFile, killed.slots, m_owner).empty()) {
            ++m_leftApart;
        }

        // The restarted service opens the database, which reconciles it.
        EXPECT_EQ(StartAndStopUnit(ExistingDatabase()), S_OK);
        const qorsim::DeviceState reopened = ExpectWholeFiles();
        EXPECT_FALSE(fs::exists(m_folder / "templates.db.tmp")) << "the open saved the database";
        EXPECT_TRUE(testsupport::DatabaseConsistent(m_databaseFile, reopened.slots, m_owner));
        ExpectPromisedFingers(reopened, "after the open");
        ASSERT_EQ(reopened.slots.size(), kSlots);
        if (m_owner.chipKeepsHostUuids) {
            EXPECT_EQ(reopened.slots[kOtherHostSlot], m_otherHostTemplate)
                << "another host's template was touched";
        }
    }

    qorhost::LoadedAdapters m_adapters;
    fs::path m_folder;
    fs::path m_deviceFile;
    fs::path m_databaseFile;
    qorservice::UnitConfiguration m_configuration;
    std::string m_programDataBefore;
    testsupport::ChipOwner m_owner;
    qorsim::TemplateSlot m_otherHostTemplate;  // empty when the table has no hosts
    Ledger m_ledger;
    std::set<Finger> m_checkedDeleted;
    int m_temporaryFilesLeft = 0;
    int m_leftApart = 0;
};

TEST_P(PowerLoss, KilledAnywhereNoCommittedFingerIsLost) {
    const uint64_t seed = ChosenSeed();
    std::printf("power loss: seed %llu (QOR_POWER_LOSS_SEED=%llu replays it)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    std::mt19937_64 random(seed);
    std::map<std::string, int> killedWhile;
    size_t mostPromised = 0;
    const auto started = Clock::now();
    int round = 0;
    for (; round < kRounds && (round < kFewestRounds || Clock::now() - started < kTimeBudget);
         ++round) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", round " << round);
        const int lines = std::uniform_int_distribution<int>(1, 24)(random);
        const auto delay =
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random));
        RunAndKill(random(), lines, delay);
        if (HasFatalFailure()) {
            return;
        }
        ++killedWhile[m_ledger.Phase()];
        CheckAfterRestart();
        if (HasFailure()) {
            return;
        }
        mostPromised = std::max(mostPromised, m_ledger.Promised().size());
    }
    EXPECT_GE(round, kFewestRounds);
    std::string phases;
    for (const auto& [phase, count] : killedWhile) {
        phases += (phases.empty() ? "" : ", ") + phase + " " + std::to_string(count);
    }
    std::printf(
        "power loss (%s): %d kills survived (%s); %d left chip and file apart for the "
        "open to reconcile; %d left a temporary file; %u fingers enrolled, up to %zu "
        "committed at once\n",
        GetParam().name, round, phases.c_str(), m_leftApart, m_temporaryFilesLeft,
        m_ledger.NextNumber() - 1, mostPromised);
    RecordProperty("kills_survived", round);
}

INSTANTIATE_TEST_SUITE_P(TableForms, PowerLoss,
                         ::testing::Values(TableForm{"HostUuids", true},
                                           TableForm{"NoHostUuids", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace powerloss
