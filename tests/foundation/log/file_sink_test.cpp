// The file sink: the start and end lines, the line written for each message,
// its threshold, and the cases where it has no file and stays silent.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "foundation/log.h"
#include "log_test_support.h"

namespace {

using logtest::LogFolderTest;
using logtest::ParseFileLine;
using logtest::ReadFileBytes;
using logtest::ReadLogFile;

// Held as strings so that the tests can take their sizes and compare them with file contents.
const std::string kStart = kLogFileStartLine;
const std::string kEnd = kLogFileEndLine;

class FileSink : public LogFolderTest {};

TEST_F(FileSink, StartLineOnCreationAndEndLineOnDestruction) {
    const std::string path = LogFilePath("Sensor_20240229010203.txt");
    // Held by pointer so that the test can end the sink's life midway and look at the file before
    // and after.
    auto sink = std::make_unique<CLogResPonder>(path.c_str(), "a+", 0);
    ASSERT_TRUE(sink->HasFile());

    // The file is read while the sink is still open, so the start line must have been written
    // through by then, not left in a buffer until the sink closes.
    EXPECT_EQ(ReadFileBytes(path), ">>>>>>Velmora Log Start \n");
    // Six arrows, the 17 characters of the text, a space and the feed: 25.
    EXPECT_EQ(kStart.size(), 25u);

    sink.reset();
    // The end line closes with a feed and then a carriage return, in that order: 6 + 3 + 1 + 2 =
    // 12 characters.
    EXPECT_EQ(ReadFileBytes(path), ">>>>>>Velmora Log Start \n>>>>>>End \n\r");
    EXPECT_EQ(kEnd.size(), 12u);
}

TEST_F(FileSink, EachMessageIsOneLineWithIdsOperationAndSourceLine) {
    const std::string path = LogFilePath("lines.txt");
    {
        CMsgBase logger;
        // The logger destroys the sink at the end of this block, and that writes the end line.
        // Reading the file inside the block would find no end line.
        logger.AddResponder(new CLogResPonder(path.c_str(), "a+", 0));
        logger.Log(LOG_LEVEL_TRACE, "SensorAdapterAttach", 41, "->");
        logger.Log(LOG_LEVEL_ERROR, "SensorAdapterReset", 77, "%s IoControl fail. LastErr:%d",
                   "Reset", 31);
        logger.Log(LOG_LEVEL_TRACE, "SensorAdapterAttach", 58, "hr: %#x", 0x80098036u);
    }
    const auto file = ReadLogFile(path);
    EXPECT_TRUE(file.hasStartLine);
    EXPECT_TRUE(file.hasEndLine);
    const auto& lines = file.lines;
    // Fatal on a mismatch, because the loop below uses the same index for the three expected
    // entries.
    ASSERT_EQ(lines.size(), 3u);
    const struct {
        const char* function;
        int sourceLine;
        const char* message;
    } expected[] = {{"SensorAdapterAttach", 41, "->"},
                    {"SensorAdapterReset", 77, "Reset IoControl fail. LastErr:31"},
                    {"SensorAdapterAttach", 58, "hr: 0x80098036"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const auto line = ParseFileLine(lines[i]);
        // Fatal as well: a line that does not parse leaves no fields to look at.
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->processId, logtest::PaddedId(getpid()));
        EXPECT_EQ(line->threadId, logtest::PaddedId(syscall(SYS_gettid)));
        EXPECT_LT(line->hour, 24);
        EXPECT_LT(line->minute, 60);
        // Up to 60, which leaves room for a leap second.
        EXPECT_LT(line->second, 61);
        EXPECT_EQ(line->function, expected[i].function);
        EXPECT_EQ(line->sourceLine, expected[i].sourceLine);
        EXPECT_EQ(line->message, expected[i].message);
    }
}

struct ThresholdCase {
    int32_t threshold;
    int32_t level;
    bool written;
};

// GoogleTest finds this by argument type and uses it to print the parameter; without it a failure
// would show the bytes of the struct.
void PrintTo(const ThresholdCase& c, std::ostream* out) {
    *out << "threshold " << c.threshold << ", level " << c.level;
}

class FileSinkThreshold : public LogFolderTest,
                          public ::testing::WithParamInterface<ThresholdCase> {};

// The threshold is a lower bound, the opposite of the debugger sink: with threshold 1 a trace
// message is written and an error message is not.
TEST_P(FileSinkThreshold, PassesLevelsFromItsThresholdUp) {
    const std::string path = LogFilePath("threshold.txt");
    {
        CLogResPonder sink(path.c_str(), "a+", GetParam().threshold);
        sink.OnLog(GetParam().level, "F", 1, "message");
    }
    // ReadLogFile has already taken off the start and end lines, so only messages are counted.
    EXPECT_EQ(ReadLogFile(path).lines.size(), GetParam().written ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, FileSinkThreshold,
                         ::testing::Values(ThresholdCase{0, LOG_LEVEL_ERROR, true},
                                           ThresholdCase{0, LOG_LEVEL_TRACE, true},
                                           ThresholdCase{1, LOG_LEVEL_ERROR, false},
                                           ThresholdCase{1, LOG_LEVEL_TRACE, true},
                                           ThresholdCase{3, LOG_LEVEL_TRACE, false}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique within the suite; threshold and level together tell the
                             // cases apart.
                             return "Threshold" + std::to_string(info.param.threshold) + "Level" +
                                    std::to_string(info.param.level);
                         });

TEST_F(FileSink, SecondSinkOnTheSamePathStaysSilent) {
    const std::string path = LogFilePath("Sensor_20240229010203.txt");
    {
        CMsgBase logger;
        // The sinks are created before the logger takes them, so that HasFile can be asked of
        // each. The first has created the file by the time the second is constructed, and a sink
        // refuses a path that already exists.
        auto* first = new CLogResPonder(path.c_str(), "a+", 0);
        auto* second = new CLogResPonder(path.c_str(), "a+", 0);
        EXPECT_TRUE(first->HasFile());
        EXPECT_FALSE(second->HasFile());
        logger.AddResponder(first);
        logger.AddResponder(second);
        logger.Log(LOG_LEVEL_ERROR, "SensorAdapterAttach", 5, "after both");
    }
    // One start line, one end line: nothing from the second sink.
    const auto file = ReadLogFile(path);
    EXPECT_TRUE(file.hasStartLine);
    EXPECT_TRUE(file.hasEndLine);
    // ReadLogFile strips one start line and one end line; a further one from the second sink would
    // stay behind and show up here as an extra line.
    ASSERT_EQ(file.lines.size(), 1u);
    const auto line = ParseFileLine(file.lines[0]);
    ASSERT_TRUE(line.has_value()) << file.lines[0];
    EXPECT_EQ(line->message, "after both");
}

TEST_F(FileSink, WithoutAFileNothingIsWrittenAnywhere) {
    const std::string existing = LogFilePath("existing.txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // sink tries the path.
    std::ofstream(existing, std::ios::binary) << "someone else's";
    const std::string inMissingFolder = (AppDataFolder() / "missing" / "log.txt").string();
    // Nothing exists at this path, so in the case without a mode the missing mode is the only
    // reason to refuse it.
    const std::string fresh = LogFilePath("fresh.txt");

    const struct {
        const char* name;
        const char* path;
        const char* mode;
    } cases[] = {{"no path", nullptr, "a+"},
                 {"no mode", fresh.c_str(), nullptr},
                 {"empty path", "", "a+"},
                 {"folder missing", inMissingFolder.c_str(), "a+"},
                 {"file exists", existing.c_str(), "a+"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The sink lives in its own block so that the checks below also cover its destruction:
            // a sink without a file must not write an end line either.
            CLogResPonder sink(c.path, c.mode, 0);
            EXPECT_FALSE(sink.HasFile());
            sink.OnLog(LOG_LEVEL_ERROR, "F", 1, "dropped");
        }
        EXPECT_EQ(ReadFileBytes(existing), "someone else's");
        // Also shows that no refused case left a new, empty file behind.
        EXPECT_EQ(FilesUnderAppData(), std::vector<std::string>{"existing.txt"});
    }
}

TEST_F(FileSink, OverlongMessageIsCutToOneFullLine) {
    const std::string path = LogFilePath("long.txt");
    const std::string message(5000, 'x');
    {
        CMsgBase logger;
        logger.AddResponder(new CLogResPonder(path.c_str(), "a+", 0));
        logger.Log(LOG_LEVEL_ERROR, "F", 1, "%s", message.c_str());
        logger.Log(LOG_LEVEL_ERROR, "F", 2, "next");
    }
    const auto lines = ReadLogFile(path).lines;
    ASSERT_EQ(lines.size(), 2u);
    // The size counts the feed but not the terminating zero, so a cut line fills the buffer
    // completely.
    EXPECT_EQ(lines[0].size(), kLogFileLineBufferSize - 1);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "xx\n");
    // The second message parses on its own only if the cut line still ended with its feed;
    // otherwise both would run together.
    const auto next = ParseFileLine(lines[1]);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->message, "next");
}

TEST_F(FileSink, CountAndProgressLeaveTheFileAlone) {
    const std::string path = LogFilePath("count.txt");
    CMsgBase logger;
    logger.AddResponder(new CLogResPonder(path.c_str(), "a+", 0));
    logger.Count("Enroll", 3);
    logger.Progress(50);
    // The logger is still alive here, so the end line is not there yet and the start line is the
    // whole file.
    EXPECT_EQ(ReadFileBytes(path), kStart);
}

}  // namespace
