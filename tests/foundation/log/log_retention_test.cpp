// The log folder keeps the newest files of each adapter: older ones of the
// adapter's own names go, and nothing else is touched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/adapter_log.h"
#include "foundation/log.h"
#include "foundation/log_retention.h"
#include "log_test_support.h"

namespace {

namespace fs = std::filesystem;
using logtest::LogFolderTest;
using logtest::ReadFileBytes;

class LogRetention : public LogFolderTest {
  protected:
    // The assertion leaves only this helper when the file cannot be made; the calling test runs
    // on.
    void Make(const std::string& name, const std::string& text = "old lines\n") {
        FILE* file = fopen(LogFilePath(name.c_str()).c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        fputs(text.c_str(), file);
        fclose(file);
    }
    // Lists folders and links too, which FilesUnderAppData would leave out. Directory order is
    // unspecified, hence the sort; with one prefix and stamps of equal width, name order is also
    // time order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(LogFolder())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Folder() const { return LogFolder().string(); }
};

TEST_F(LogRetention, KeepsTheNewestOfTheAdapterAndNothingElseGoes) {
    for (const char* stamp : {"20251231235959", "20260101000000", "20261216232052",
                              "20261216232053", "20261217000001"}) {
        Make(std::string("Sensor_") + stamp + ".txt");
    }
    // Other adapters, other names, a folder and a link of the adapter's name form.
    const std::vector<std::string> others = {
        "Engine_20200101000000.txt", "Sensor_2020010100000.txt",  "Sensor_20200101000000.txt.bak",
        "sensor_20200101000000.txt", "Sensor_2020010100000x.txt", "notes.txt"};
    // Each name misses the form by one detail: another prefix, 13 digits, a further extension, a
    // lower-case prefix, a letter as the last character of the stamp. Their 2020 stamps are older
    // than those of the five Sensor files, so a looser match would delete them first.
    for (const std::string& name : others) {
        Make(name);
    }
    fs::create_directory(LogFolder() / "Sensor_19990101000000.txt");
    const fs::path target = AppDataFolder() / "target.txt";
    // Two levels up from the log folder is the application data folder, so this writes `target`
    // outside the folder that Names lists.
    Make("../../target.txt", "the link's target\n");
    fs::create_symlink(target, LogFolder() / "Sensor_19980101000000.txt");

    // Of the five stamps the three newest stay, from 20261216232052 on; 20251231235959 and
    // 20260101000000 go.
    PruneAdapterLogs(Folder().c_str(), "Sensor", 3);

    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"Sensor_19980101000000.txt", "Sensor_19990101000000.txt",
                                     "Sensor_20261216232052.txt", "Sensor_20261216232053.txt",
                                     "Sensor_20261217000001.txt"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    // Shows that pruning did not reach through the link to its target.
    EXPECT_EQ(ReadFileBytes(target.string()), "the link's target\n");
}

TEST_F(LogRetention, AFileStillOpenStays) {
    Make("Storage_20260101000000.txt");
    Make("Storage_20260101000001.txt");
    Make("Storage_20260101000002.txt");
    // As an attached unit holds its file: shared for reading only.
    const std::string open = Folder() + "/Storage_20260101000000.txt";
    // Without FILE_SHARE_DELETE in the share mode, a deletion is refused while this handle is
    // open.
    HANDLE file = CreateFileA(open.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Set after CreateFileA, which may change the last error itself; the refused deletion inside
    // the pruning must not show through to the caller.
    SetLastError(ERROR_GEN_FAILURE);
    PruneAdapterLogs(Folder().c_str(), "Storage", 1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    CloseHandle(file);
    // With one file to keep, 00 and 01 are both due: 00 stays because it is open, and its refusal
    // does not save 01.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Storage_20260101000000.txt",
                                                 "Storage_20260101000002.txt"}));
}

// Each Attach prunes after its own file is made, so the folder never holds
// more than the kept number, the new file among them.
TEST_F(LogRetention, AnAttachLeavesTheKeptNumberWithItsOwnFile) {
    // The indexes run from 0 to kLogFilesKept + 4, each padded to ten digits after "2020" to make
    // a 14-digit stamp. The Attach adds one more file, so six are over the limit: 0 to 5 go and
    // index 6 becomes the oldest.
    for (size_t i = 0; i < kLogFilesKept + 5; ++i) {
        char name[64];
        snprintf(name, sizeof name, "Engine_2020%010zu.txt", i);
        Make(name);
    }
    const AdapterLogTicket ticket = OpenAdapterLog("Engine");
    // Read before the ticket is given back, so the count covers the file of a unit still attached.
    const std::vector<std::string> names = Names();
    CloseAdapterLog(ticket);
    ASSERT_EQ(names.size(), kLogFilesKept);
    EXPECT_EQ(names.front(), "Engine_20200000000006.txt");
    EXPECT_EQ(names.back().rfind("Engine_20", 0), 0u);
    EXPECT_NE(names.back(), "Engine_20200000000104.txt");  // the Attach's own, now
}

TEST_F(LogRetention, AMissingFolderIsLeftMissing) {
    fs::remove_all(LogFolder());
    // Even with nothing to keep, pruning must not create the folder it was asked to look through.
    PruneAdapterLogs(Folder().c_str(), "Sensor", 0);
    EXPECT_FALSE(fs::exists(LogFolder()));
}

}  // namespace
