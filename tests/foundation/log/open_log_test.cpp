// Opening an adapter's log: the file name and folder, and the cases in which
// no file can be made but a silent sink is still added.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "foundation/adapter_log.h"
#include "foundation/log.h"
#include "log_test_support.h"

namespace {

using logtest::LogFolderTest;
using logtest::ParseFileLine;
using logtest::ReadFileBytes;

std::string Stamp(const SYSTEMTIME& t) {
    char text[32];
    snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond);
    return text;
}

class OpenLog : public LogFolderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OpenLog, CreatesPrefixedFileStampedWithLocalTimeAndAddsItsSink) {
    const char* prefix = GetParam();
    CMsg* logger = CMsg::GetInstance();
    const size_t sinksBefore = logger->ResponderCount();

    SYSTEMTIME before{}, after{};
    GetLocalTime(&before);
    OpenAdapterLog(prefix);
    GetLocalTime(&after);
    EXPECT_EQ(logger->ResponderCount(), sinksBefore + 1);

    const auto files = FilesUnderAppData();
    ASSERT_EQ(files.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(
        std::regex_match(files[0], match, std::regex(std::string(prefix) + "_(\\d{14})\\.txt")))
        << files[0];
    EXPECT_GE(match[1].str(), Stamp(before));
    EXPECT_LE(match[1].str(), Stamp(after));

    const std::string path = (LogFolder() / files[0]).string();
    EXPECT_EQ(ReadFileBytes(path), kLogFileStartLine);
    QLOG(LOG_LEVEL_TRACE, "AdapterAttach", "opened %s", prefix);
    const auto file = logtest::ReadLogFile(path);
    EXPECT_TRUE(file.hasStartLine);
    ASSERT_EQ(file.lines.size(), 1u);
    const auto line = ParseFileLine(file.lines[0]);
    ASSERT_TRUE(line.has_value()) << file.lines[0];
    EXPECT_EQ(line->function, "AdapterAttach");
    EXPECT_EQ(line->message, std::string("opened ") + prefix);
}

INSTANTIATE_TEST_SUITE_P(Adapters, OpenLog, ::testing::Values("Sensor", "Engine", "Storage"),
                         [](const auto& info) { return std::string(info.param); });

class OpenLogPath : public LogFolderTest {};

class OpenLogWithoutFolder : public LogFolderTest {
  protected:
    OpenLogWithoutFolder() { m_createLogFolder = false; }
};

TEST_F(OpenLogWithoutFolder, AddsASilentSinkAndCreatesNothing) {
    const size_t sinksBefore = CMsg::GetInstance()->ResponderCount();
    OpenAdapterLog("Sensor");
    QLOG(LOG_LEVEL_ERROR, "SensorAdapterAttach", "nowhere to go");
    EXPECT_EQ(CMsg::GetInstance()->ResponderCount(), sinksBefore + 1);
    EXPECT_TRUE(FilesUnderAppData().empty());
    EXPECT_FALSE(std::filesystem::exists(LogFolder()));
}

// An application data folder so deep that the log folder still fits in a
// path but the file name no longer does: no file at a cut name.
TEST_F(OpenLogPath, LongerThanMaxPathCreatesNoFile) {
    // The file name "\Sensor_YYYYMMDDhhmmss.txt" takes 26 characters; a log
    // folder of 247 fits MAX_PATH alone but not with the name.
    const size_t deepLogFolderLength = MAX_PATH - 13;
    const size_t logFolderLength = LogFolder().string().size();
    ASSERT_LT(logFolderLength + 20, deepLogFolderLength) << "temporary folder too deep";
    const std::filesystem::path deepAppData =
        AppDataFolder() / std::string(deepLogFolderLength - logFolderLength - 1, 'd');
    const std::filesystem::path deepLogFolder = deepAppData / "Velmora" / "WBDI";
    ASSERT_EQ(deepLogFolder.string().size(), deepLogFolderLength);
    std::filesystem::create_directories(deepLogFolder);
    setenv("PROGRAMDATA", deepAppData.c_str(), 1);

    const size_t sinksBefore = CMsg::GetInstance()->ResponderCount();
    OpenAdapterLog("Sensor");
    QLOG(LOG_LEVEL_ERROR, "SensorAdapterAttach", "nowhere to go");
    EXPECT_EQ(CMsg::GetInstance()->ResponderCount(), sinksBefore + 1);
    EXPECT_TRUE(FilesUnderAppData().empty());
}

TEST_F(OpenLogPath, OpeningKeepsTheLastError) {
    SetLastError(ERROR_GEN_FAILURE);
    OpenAdapterLog("Engine");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

}  // namespace
