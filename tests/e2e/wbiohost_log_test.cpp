// The adapters' log files in the state folder: one more per adapter at every
// command, the newest kept (100, or `log --keep N`), nothing else touched.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "wbiohost_process.h"

namespace {

namespace fs = std::filesystem;
using namespace wbiohost_test;

constexpr const char* kAdapters[] = {"Sensor", "Engine", "Storage"};

// "<adapter>_<stamp>.txt" for the n-th second after 2001-01-01 00:00:00
// (n below 60 * 60 * 24): names in the past, oldest first.
std::string OldLogName(const std::string& adapter, unsigned n, const char* day = "20010101") {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02u%02u%02u", n / 3600, n / 60 % 60, n % 60);
    return adapter + "_" + day + stamp + ".txt";
}

// The names of one adapter's log files in `folder`, oldest first.
std::vector<std::string> LogNamesOf(const fs::path& folder, const std::string& adapter) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string stamp = name.substr(std::min(name.size(), adapter.size() + 1), 14);
        if (name.rfind(adapter + "_", 0) == 0 && name.size() == adapter.size() + 19 &&
            stamp.find_first_not_of("0123456789") == std::string::npos && entry.is_regular_file() &&
            !entry.is_symlink()) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class LogRetention : public WbiohostCommandLine {
  protected:
    fs::path Logs() const { return m_state / "programdata" / "Velmora" / "WBDI"; }

    // Files of other names, or not plain files, that no retention may touch.
    void PlantOthers() const {
        fs::create_directories(Logs());
        std::ofstream(m_state / "outside.txt") << "someone's file\n";
        for (const char* name : {"notes.txt", "Sensor_2001.txt", "sensor_20010101000000.txt",
                                 "Engine_20010101000000.txt.bak", "Storage_2001010100000x.txt"}) {
            std::ofstream(Logs() / name) << "someone's file\n";
        }
        fs::create_directory(Logs() / "Engine_20000101000000.txt");
        fs::create_symlink(m_state / "outside.txt", Logs() / "Sensor_20000101000000.txt");
    }

    void ExpectOthersLeftAlone() const {
        for (const char* name : {"notes.txt", "Sensor_2001.txt", "sensor_20010101000000.txt",
                                 "Engine_20010101000000.txt.bak", "Storage_2001010100000x.txt"}) {
            EXPECT_EQ(ReadFile(Logs() / name), "someone's file\n") << name;
        }
        EXPECT_TRUE(fs::is_directory(Logs() / "Engine_20000101000000.txt"));
        EXPECT_TRUE(fs::is_symlink(Logs() / "Sensor_20000101000000.txt"));
        EXPECT_EQ(ReadFile(m_state / "outside.txt"), "someone's file\n");
    }
};

TEST_F(LogRetention, TheNewestAreKeptPerAdapterAndNothingElseIsTouched) {
    const fs::path root = m_state;
    const struct {
        const char* name;
        unsigned oldFiles;  // per adapter, before the command
        const char* keep;   // log --keep N first, or nullptr for the default
        unsigned expected;  // per adapter after one command, its own file included
    } cases[] = {
        {"fewer than the default", 5, nullptr, 6},
        {"more than the default", 105, nullptr, 100},
        {"keep 3", 5, "3", 3},
        {"keep 1: only the command's own", 5, "1", 1},
        {"keep more than there are", 2, "10", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_state = root / c.name;
        PlantOthers();
        for (const char* adapter : kAdapters) {
            for (unsigned n = 0; n < c.oldFiles; ++n) {
                std::ofstream(Logs() / OldLogName(adapter, n)) << "old\n";
            }
        }
        if (c.keep != nullptr) {
            const Invocation set = Wbiohost(std::string("log --keep ") + c.keep);
            ASSERT_EQ(set.status, 0) << set.out << set.err;
            EXPECT_NE(set.out.find("the newest " + std::string(c.keep) + " log files"),
                      std::string::npos)
                << set.out;
        }
        const Invocation run = Wbiohost("status");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (const char* adapter : kAdapters) {
            SCOPED_TRACE(adapter);
            const std::vector<std::string> names = LogNamesOf(Logs(), adapter);
            ASSERT_EQ(names.size(), c.expected);
            // The command's own file is the newest; the rest are the newest old ones.
            EXPECT_NE(run.out.find((Logs() / names.back()).string()), std::string::npos) << run.out;
            for (size_t k = 0; k + 1 < names.size(); ++k) {
                EXPECT_EQ(names[k], OldLogName(adapter, static_cast<unsigned>(
                                                            c.oldFiles - (names.size() - 1) + k)));
            }
        }
        ExpectOthersLeftAlone();
    }
    m_state = root;
}

TEST_F(LogRetention, TheCommandsOwnFilesStayEvenWhenNewerNamesExist) {
    // Files named after a time to come (a clock set back since they were written).
    PlantOthers();
    for (const char* adapter : kAdapters) {
        std::ofstream(Logs() / OldLogName(adapter, 1, "29991231")) << "future\n";
        std::ofstream(Logs() / OldLogName(adapter, 1)) << "old\n";
    }
    ASSERT_EQ(Wbiohost("log --keep 1").status, 0);
    const Invocation run = Wbiohost("status");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const char* adapter : kAdapters) {
        SCOPED_TRACE(adapter);
        const std::vector<std::string> names = LogNamesOf(Logs(), adapter);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_NE(run.out.find((Logs() / names[0]).string()), std::string::npos) << run.out;
        EXPECT_EQ(names[1], OldLogName(adapter, 1, "29991231"));
    }
    ExpectOthersLeftAlone();
}

TEST_F(LogRetention, TheSettingIsCheckedAndKeptPrivately) {
    // Refused values change nothing.
    for (const char* keep : {"0", "-1", "x", "100001"}) {
        SCOPED_TRACE(keep);
        const Invocation refused = Wbiohost(std::string("log --keep ") + keep);
        EXPECT_EQ(refused.status, 2) << refused.out;
        EXPECT_NE(refused.err.find("--keep"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(m_state / "settings.json"));
    }
    ASSERT_EQ(Wbiohost("log --keep 7").status, 0);
    struct stat status {};
    ASSERT_EQ(stat((m_state / "settings.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(m_state / "settings.json")),
              nlohmann::json({{"log_keep", 7}}));

    // A damaged file: the command goes on, removes nothing and says why.
    fs::create_directories(Logs());
    for (const char* damaged :
         {"{\"log_keep\": 0}", "[1]", "{\"log_keep\": \"many\"}", "{", "{\"log_keep\": 1e3}"}) {
        SCOPED_TRACE(damaged);
        std::ofstream(m_state / "settings.json", std::ios::trunc) << damaged;
        for (unsigned n = 0; n < 3; ++n) {
            std::ofstream(Logs() / OldLogName("Sensor", n)) << "old\n";
        }
        const Invocation run = Wbiohost("status");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(
            run.out.find("settings file " + (m_state / "settings.json").string() + " is damaged"),
            std::string::npos)
            << run.out;
        for (unsigned n = 0; n < 3; ++n) {
            EXPECT_TRUE(fs::exists(Logs() / OldLogName("Sensor", n))) << n;
        }
    }
    // log --keep writes a sound one in its place.
    const Invocation healed = Wbiohost("log --keep 1");
    EXPECT_EQ(healed.status, 0) << healed.out << healed.err;
    EXPECT_EQ(nlohmann::json::parse(ReadFile(m_state / "settings.json")),
              nlohmann::json({{"log_keep", 1}}));
    EXPECT_EQ(LogNamesOf(Logs(), "Sensor").size(), 1u);
}

}  // namespace
