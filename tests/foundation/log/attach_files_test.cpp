// The log file of each Attach: closed with its end line when the unit's
// Detach (or its failed Attach) gives its ticket back, shared by units
// attached at the same time, and never lost when the name of an Attach is taken
// by a file of this library's own, in the same second.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/adapter_log.h"
#include "foundation/log.h"
#include "log_test_support.h"

namespace {

using logtest::LogFolderTest;
using logtest::ParseFileLine;
using logtest::ReadFileBytes;
using logtest::SplitLines;

// The messages of a file's lines, with "start" and "end" for its marker lines.
std::vector<std::string> Outline(const std::string& path) {
    std::vector<std::string> outline;
    std::string rest = ReadFileBytes(path);
    const std::string start = kLogFileStartLine;
    const std::string end = kLogFileEndLine;
    while (!rest.empty()) {
        if (rest.compare(0, start.size(), start) == 0) {
            outline.push_back("start");
            rest.erase(0, start.size());
        } else if (rest.compare(0, end.size(), end) == 0) {
            outline.push_back("end");
            rest.erase(0, end.size());
        } else {
            const size_t feed = rest.find('\n');
            const std::string line = rest.substr(0, feed + 1);
            const auto parsed = ParseFileLine(line);
            outline.push_back(parsed ? parsed->message : "junk: " + line);
            rest.erase(0, line.size());
        }
    }
    return outline;
}

class AttachLogFile : public LogFolderTest {
  protected:
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> paths;
        for (const std::string& name : FilesUnderAppData()) {
            paths.push_back(LogFilePath(name.c_str()));
        }
        return paths;
    }
    // Empties the log folder, for a case that has to run within one second.
    void EmptyLogFolder() {
        for (const std::string& path : LogFiles()) {
            std::filesystem::remove(path);
        }
    }
};

TEST_F(AttachLogFile, DetachClosesItWithTheEndLineAndTheSinkGoes) {
    const size_t sinksBefore = CMsg::GetInstance()->ResponderCount();
    const AdapterLogTicket ticket = OpenAdapterLog("Sensor");
    ASSERT_NE(ticket, 0u);
    EXPECT_EQ(CMsg::GetInstance()->ResponderCount(), sinksBefore + 1);
    QLOG(LOG_LEVEL_TRACE, "SensorAdapterDetach", "while attached");
    CloseAdapterLog(ticket);
    QLOG(LOG_LEVEL_TRACE, "SensorAdapterAttach", "after the detach");

    EXPECT_EQ(CMsg::GetInstance()->ResponderCount(), sinksBefore);
    const auto files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Outline(files[0]), (std::vector<std::string>{"start", "while attached", "end"}));
    // A ticket given back twice, or never handed out, changes nothing.
    CloseAdapterLog(ticket);
    CloseAdapterLog(0);
    EXPECT_EQ(CMsg::GetInstance()->ResponderCount(), sinksBefore);
}

TEST_F(AttachLogFile, UnitsAttachedTogetherShareEveryLineUntilEachDetaches) {
    // Two log folders, so that each unit gets a file of its own in one second.
    const AdapterLogTicket first = OpenAdapterLog("Engine");
    std::string secondRoot = (std::filesystem::temp_directory_path() / "qorlog2.XXXXXX").string();
    ASSERT_NE(mkdtemp(secondRoot.data()), nullptr);
    const std::filesystem::path secondFolder = std::filesystem::path(secondRoot) / "Velmora/WBDI";
    std::filesystem::create_directories(secondFolder);
    setenv("PROGRAMDATA", secondRoot.c_str(), 1);
    const AdapterLogTicket second = OpenAdapterLog("Engine");

    QLOG(LOG_LEVEL_TRACE, "EngineAdapterIdentifyFeatureSet", "both attached");
    CloseAdapterLog(first);
    QLOG(LOG_LEVEL_TRACE, "EngineAdapterIdentifyFeatureSet", "second only");
    CloseAdapterLog(second);

    const auto firstFiles = LogFiles();
    ASSERT_EQ(firstFiles.size(), 1u);
    EXPECT_EQ(Outline(firstFiles[0]), (std::vector<std::string>{"start", "both attached", "end"}));
    std::vector<std::filesystem::path> secondFiles(
        std::filesystem::directory_iterator(secondFolder), {});
    ASSERT_EQ(secondFiles.size(), 1u);
    EXPECT_EQ(Outline(secondFiles[0].string()),
              (std::vector<std::string>{"start", "both attached", "second only", "end"}));
    std::filesystem::remove_all(secondRoot);
}

class SameSecondAttach : public AttachLogFile {
  protected:
    // Runs `body` until it ran within one second (one log file), at most a
    // few times; false when the clock turned over every time.
    template <typename Body>
    bool InOneSecond(Body body) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            body();
            if (LogFiles().size() == 1) {
                return true;
            }
            EmptyLogFolder();
        }
        return false;
    }
};

TEST_F(SameSecondAttach, AfterADetachWritesTheClosedFileOfItsOwnAgain) {
    ASSERT_TRUE(InOneSecond([] {
        const AdapterLogTicket first = OpenAdapterLog("Storage");
        QLOG(LOG_LEVEL_TRACE, "StorageAdapterAttach", "first unit");
        CloseAdapterLog(first);
        const AdapterLogTicket second = OpenAdapterLog("Storage");
        QLOG(LOG_LEVEL_TRACE, "StorageAdapterAttach", "second unit");
        CloseAdapterLog(second);
    }));
    EXPECT_EQ(Outline(LogFiles()[0]), (std::vector<std::string>{"start", "first unit", "end",
                                                                "start", "second unit", "end"}));
}

TEST_F(SameSecondAttach, BesideALiveUnitSharesItsFileUntilBothDetach) {
    const size_t sinksBefore = CMsg::GetInstance()->ResponderCount();
    std::vector<std::string> endedEarly;
    ASSERT_TRUE(InOneSecond([&] {
        const AdapterLogTicket first = OpenAdapterLog("Sensor");
        const AdapterLogTicket second = OpenAdapterLog("Sensor");
        EXPECT_EQ(CMsg::GetInstance()->ResponderCount(), sinksBefore + 1);
        QLOG(LOG_LEVEL_TRACE, "SensorAdapterAttach", "both attached");
        CloseAdapterLog(first);
        QLOG(LOG_LEVEL_TRACE, "SensorAdapterAttach", "second only");
        endedEarly = LogFiles().empty() ? endedEarly : Outline(LogFiles()[0]);
        CloseAdapterLog(second);
    }));
    EXPECT_EQ(endedEarly, (std::vector<std::string>{"start", "both attached", "second only"}));
    EXPECT_EQ(Outline(LogFiles()[0]),
              (std::vector<std::string>{"start", "both attached", "second only", "end"}));
    EXPECT_EQ(CMsg::GetInstance()->ResponderCount(), sinksBefore);
}

// "Sensor_YYYYMMDDhhmmss.txt" for `offset` seconds from now.
std::string NameAt(int offset) {
    const time_t when = time(nullptr) + offset;
    tm local{};
    localtime_r(&when, &local);
    char name[64];
    strftime(name, sizeof name, "Sensor_%Y%m%d%H%M%S.txt", &local);
    return name;
}

TEST_F(AttachLogFile, NameTakenByAFileOfAnotherLeavesThatFileAlone) {
    const std::string foreign = "not written by this library\n";
    std::vector<std::string> taken;
    for (int offset = -1; offset <= 3; ++offset) {
        taken.push_back(LogFilePath(NameAt(offset).c_str()));
        FILE* file = fopen(taken.back().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs(foreign.c_str(), file);
        fclose(file);
    }
    const AdapterLogTicket ticket = OpenAdapterLog("Sensor");
    QLOG(LOG_LEVEL_ERROR, "SensorAdapterAttach", "nowhere to go");
    CloseAdapterLog(ticket);
    for (const std::string& path : taken) {
        EXPECT_EQ(ReadFileBytes(path), foreign) << path;
    }
    EXPECT_EQ(LogFiles().size(), taken.size());
}

}  // namespace
