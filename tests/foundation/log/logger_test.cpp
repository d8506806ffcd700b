// The logger: delivery to its sinks in order, ownership of the sinks, the
// message buffer, and a log call that leaves its caller undisturbed.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/log.h"

namespace {

// Writes every call it receives, and its own destruction, to a shared journal.
class JournalSink : public IResponder {
  public:
    // The sink keeps a reference to the journal and writes to it even from its destructor, so the
    // journal must outlive the logger that owns the sink. Each test declares the journal before
    // the logger for that reason.
    JournalSink(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal) {}
    ~JournalSink() override { m_journal.push_back(m_name + " destroyed"); }
    void OnLog(int32_t level, const char* function, int32_t line, const char* message) override {
        m_journal.push_back(m_name + " log " + std::to_string(level) + " " + function + "@" +
                            std::to_string(line) + " " + message);
    }
    void OnCount(const char* name, uint32_t count) override {
        m_journal.push_back(m_name + " count " + name + " " + std::to_string(count));
    }
    void OnProgress(int32_t progress) override {
        m_journal.push_back(m_name + " progress " + std::to_string(progress));
    }

  private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

// The inner scope destroys the logger before the journal is compared, which puts the sinks'
// destruction into the expected entries.
TEST(Logger, DeliversEveryCallToEachSinkInOrderAndDestroysThemInOrder) {
    std::vector<std::string> journal;
    {
        CMsgBase logger;
        EXPECT_TRUE(logger.AddResponder(new JournalSink("A", journal)));
        EXPECT_TRUE(logger.AddResponder(new JournalSink("B", journal)));
        EXPECT_EQ(logger.ResponderCount(), 2u);
        // One call mixes conversions whose results differ visibly from the arguments: %02x turns
        // 0xa into "0a", %#x adds the "0x" prefix and %S takes a wide string. The trace level
        // shows up in the journal as 2.
        logger.Log(LOG_LEVEL_TRACE, "StorageAdapterAttach", 9, "%d %#x %02x %s %S", 5, 0x80098005u,
                   0xa, "text", L"wide");
        logger.Count("Enroll", 4);
        logger.Progress(75);
    }
    // The order is per call and then per sink: both sinks get the log line before either gets the
    // count. A logger that served A completely before B would fail here.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"A log 2 StorageAdapterAttach@9 5 0x80098005 0a text wide",
                                        "B log 2 StorageAdapterAttach@9 5 0x80098005 0a text wide",
                                        "A count Enroll 4", "B count Enroll 4", "A progress 75",
                                        "B progress 75", "A destroyed", "B destroyed"}));
}

// The sinks are destroyed inside RemoveResponders, not when the logger ends, because their entries
// must come before the one from C. The logger stays usable afterwards and accepts a new sink.
TEST(Logger, RemovedSinksAreDestroyedInOrderAndReceiveNoMore) {
    std::vector<std::string> journal;
    CMsgBase logger;
    logger.AddResponder(new JournalSink("A", journal));
    logger.AddResponder(new JournalSink("B", journal));
    logger.RemoveResponders();
    EXPECT_EQ(logger.ResponderCount(), 0u);
    logger.Progress(10);  // nobody left to receive it
    logger.AddResponder(new JournalSink("C", journal));
    logger.Progress(20);
    EXPECT_EQ(journal, (std::vector<std::string>{"A destroyed", "B destroyed", "C progress 20"}));
}

// A refused null must leave no trace: the count covers only the real sink, and a later log call
// still reaches it.
TEST(Logger, RefusesANullSink) {
    std::vector<std::string> journal;
    CMsgBase logger;
    EXPECT_FALSE(logger.AddResponder(nullptr));
    EXPECT_TRUE(logger.AddResponder(new JournalSink("A", journal)));
    EXPECT_EQ(logger.ResponderCount(), 1u);
    logger.Log(LOG_LEVEL_ERROR, "F", 1, "still delivered");
    EXPECT_EQ(journal, std::vector<std::string>{"A log 0 F@1 still delivered"});
}

TEST(Logger, OverlongMessageIsCutToItsBuffer) {
    struct LengthSink : IResponder {
        void OnLog(int32_t, const char*, int32_t, const char* message) override {
            received = message;
        }
        std::string received;
    };
    // The logger owns the sink, so this pointer is good only while the logger lives. The check
    // below therefore reads it before the test ends.
    auto* sink = new LengthSink;
    CMsgBase logger;
    logger.AddResponder(sink);
    const std::string message(5000, 'x');
    logger.Log(LOG_LEVEL_ERROR, "F", 1, "<%s>", message.c_str());
    // The buffer holds "<", then kLogMessageBufferSize - 2 of the x characters, then the
    // terminator. The closing ">" of the format falls beyond the cut.
    EXPECT_EQ(sink->received, "<" + message.substr(0, kLogMessageBufferSize - 2));
}

TEST(Logger, ThrowingSinkNeitherEscapesNorSilencesTheOthers) {
    struct ThrowingSink : IResponder {
        void OnLog(int32_t, const char*, int32_t, const char*) override {
            throw std::runtime_error("sink failed");
        }
        void OnCount(const char*, uint32_t) override { throw std::bad_alloc(); }
    };
    std::vector<std::string> journal;
    CMsgBase logger;
    // The throwing sink goes in first, so B's entries show that delivery carries on past a
    // failure. Its two methods throw different exception types, and neither may reach the caller.
    logger.AddResponder(new ThrowingSink);
    logger.AddResponder(new JournalSink("B", journal));
    logger.Log(LOG_LEVEL_ERROR, "F", 1, "m");
    logger.Count("c", 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"B log 0 F@1 m", "B count c 1"}));
}

TEST(Logger, KeepsTheCallersLastError) {
    // Each method leaves a different error code, none of them the one the test sets, so a failed
    // check also tells which call let its sink's code through.
    struct ErrorSink : IResponder {
        void OnLog(int32_t, const char*, int32_t, const char*) override { SetLastError(5); }
        void OnCount(const char*, uint32_t) override { SetLastError(6); }
        void OnProgress(int32_t) override { SetLastError(8); }
    };
    CMsgBase logger;
    logger.AddResponder(new ErrorSink);

    SetLastError(ERROR_DEVICE_NOT_AVAILABLE);
    // GetLastError is evaluated as an argument, before Log is entered. This is the usual pattern
    // in a failure path, where the caller may still need the code after logging it.
    logger.Log(LOG_LEVEL_ERROR, "F", 1, "IoControl fail. LastErr:%d",
               static_cast<int>(GetLastError()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_AVAILABLE));
    // One check serves both calls: a code left behind by Count would either survive Progress or be
    // replaced by 8, and both differ from the expected value.
    logger.Count("c", 1);
    logger.Progress(1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_AVAILABLE));
}

}  // namespace
