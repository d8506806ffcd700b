// Many threads logging at once: every line arrives whole and exactly once,
// and sinks may be added while others log.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "log_test_support.h"

namespace {

using logtest::ParseFileLine;

// Together these make 3200 lines, the exact number the file must hold between its start and end
// lines.
constexpr int kThreads = 8;
constexpr int kLinesPerThread = 400;

class LogThreads : public logtest::LogFolderTest {};

// The inner scope joins the threads and then destroys the logger with its sink, so the file is
// complete, end line included, before it is read back.
TEST_F(LogThreads, ConcurrentLinesAreNeitherLostNorInterleaved) {
    const std::string path = LogFilePath("threads.txt");
    {
        CMsgBase logger;
        logger.AddResponder(new CLogResPonder(path.c_str(), "a+", 0));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&logger, t] {
                // A long message makes a torn line likely to show.
                const std::string padding(300, static_cast<char>('a' + t));
                for (int i = 0; i < kLinesPerThread; ++i) {
                    // The thread number is sent three ways: as the source line, in the message and
                    // as the padding letter. Pieces of two threads' lines joined into one would
                    // disagree.
                    logger.Log(LOG_LEVEL_TRACE, "LogThread", t, "%d %d %s", t, i, padding.c_str());
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }

    const auto file = logtest::ReadLogFile(path);
    EXPECT_TRUE(file.hasStartLine);
    EXPECT_TRUE(file.hasEndLine);
    const auto& lines = file.lines;
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesPerThread));

    // Holds the index expected next from each thread. Lines of different threads may mix freely,
    // but a lost, repeated or reordered line breaks its own thread's sequence.
    std::vector<int> nextLine(kThreads, 0);
    for (size_t n = 0; n < lines.size(); ++n) {
        const auto line = ParseFileLine(lines[n]);
        ASSERT_TRUE(line.has_value()) << "line " << n << ": " << lines[n];
        int thread = -1, index = -1;
        char padding[512] = {};
        // The width of 511 leaves room for the terminator in the 512-byte array.
        ASSERT_EQ(sscanf(line->message.c_str(), "%d %d %511s", &thread, &index, padding), 3);
        // The range is asserted, not just expected, because the number indexes nextLine below.
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        EXPECT_EQ(line->sourceLine, thread);
        EXPECT_EQ(std::string(padding), std::string(300, static_cast<char>('a' + thread)));
        // Each thread's lines arrive in the order it logged them, none missing.
        ASSERT_EQ(index, nextLine[thread]) << "thread " << thread;
        ++nextLine[thread];
    }
}

TEST(LogThreadsAdding, SinksAddedWhileOthersLogReceiveLaterMessages) {
    struct CountingSink : IResponder {
        explicit CountingSink(std::atomic<int>& total) : total(total) {}
        void OnLog(int32_t, const char*, int32_t, const char*) override {
            // This counter is deliberately a plain int. If two deliveries ran at once, an
            // increment could get lost and the sum would fall behind the atomic total.
            ++received;
            total.fetch_add(1, std::memory_order_relaxed);
        }
        int received = 0;  // only touched under the logger's mutex
        std::atomic<int>& total;
    };
    std::atomic<int> total{0};
    std::atomic<bool> stop{false};
    // The logger comes after total, so it and the sinks it owns, which refer to total, are
    // destroyed first.
    CMsgBase logger;
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([&] {
            while (!stop.load()) {
                logger.Log(LOG_LEVEL_TRACE, "F", 1, "m");
            }
        });
    }
    std::vector<CountingSink*> sinks;
    for (int s = 0; s < 50; ++s) {
        sinks.push_back(new CountingSink(total));
        // The logger takes ownership; the pointers kept in the vector serve only to read the
        // counters while the logger still lives.
        logger.AddResponder(sinks.back());
    }
    stop = true;
    for (auto& thread : loggers) {
        thread.join();
    }
    EXPECT_EQ(logger.ResponderCount(), 50u);
    // The threads may have stopped before the last sinks saw anything. This one message after the
    // join guarantees that each sink has received at least one.
    logger.Log(LOG_LEVEL_TRACE, "F", 2, "last");
    int sum = 0;
    for (const CountingSink* sink : sinks) {
        // With the logging threads joined, the plain counters can be read without a lock.
        EXPECT_GE(sink->received, 1);
        sum += sink->received;
    }
    EXPECT_EQ(sum, total.load());
}

}  // namespace
