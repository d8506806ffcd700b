// The ids a file line carries are those of the process and thread that logged
// it, also in a forked child and in a thread started after the ids were first
// asked for (the platform keeps them rather than asking the kernel each time).
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "foundation/log.h"
#include "log_test_support.h"

namespace {

using logtest::PaddedId;
using logtest::ParseFileLine;
using logtest::ReadLogFile;

class LineIds : public logtest::LogFolderTest {};

TEST_F(LineIds, AForkedChildLogsItsOwnIds) {
    const std::string path = LogFilePath("fork.txt");
    pid_t child = -1;
    {
        CMsgBase logger;
        logger.AddResponder(new CLogResPonder(path.c_str(), "a+", 0));
        logger.Log(LOG_LEVEL_TRACE, "Parent", 1, "before");
        child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The child shares the file and its offset; it leaves without
            // destroying the logger, so it writes no end line.
            logger.Log(LOG_LEVEL_TRACE, "Child", 2, "in child");
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        logger.Log(LOG_LEVEL_TRACE, "Parent", 3, "after");
    }
    const auto file = ReadLogFile(path);
    ASSERT_EQ(file.lines.size(), 3u);
    const std::string parentProcess = PaddedId(getpid());
    const std::string parentThread = PaddedId(syscall(SYS_gettid));
    // The child's only thread is its main thread, whose id is the process id.
    const struct {
        const char* function;
        std::string processId;
        std::string threadId;
    } expected[] = {{"Parent", parentProcess, parentThread},
                    {"Child", PaddedId(child), PaddedId(child)},
                    {"Parent", parentProcess, parentThread}};
    for (size_t n = 0; n < file.lines.size(); ++n) {
        SCOPED_TRACE(file.lines[n]);
        const auto line = ParseFileLine(file.lines[n]);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->function, expected[n].function);
        EXPECT_EQ(line->processId, expected[n].processId);
        EXPECT_EQ(line->threadId, expected[n].threadId);
    }
}

TEST_F(LineIds, ANewThreadLogsItsOwnThreadId) {
    const std::string path = LogFilePath("thread.txt");
    long otherThread = 0;
    {
        CMsgBase logger;
        logger.AddResponder(new CLogResPonder(path.c_str(), "a+", 0));
        logger.Log(LOG_LEVEL_TRACE, "Main", 1, "before");
        std::thread([&] {
            otherThread = syscall(SYS_gettid);
            logger.Log(LOG_LEVEL_TRACE, "Other", 2, "in thread");
        }).join();
        logger.Log(LOG_LEVEL_TRACE, "Main", 3, "after");
    }
    const auto file = ReadLogFile(path);
    ASSERT_EQ(file.lines.size(), 3u);
    const std::string mainThread = PaddedId(syscall(SYS_gettid));
    const std::string expectedThreads[] = {mainThread, PaddedId(otherThread), mainThread};
    EXPECT_NE(PaddedId(otherThread), mainThread);
    for (size_t n = 0; n < file.lines.size(); ++n) {
        SCOPED_TRACE(file.lines[n]);
        const auto line = ParseFileLine(file.lines[n]);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->processId, PaddedId(getpid()));
        EXPECT_EQ(line->threadId, expectedThreads[n]);
    }
}

}  // namespace
