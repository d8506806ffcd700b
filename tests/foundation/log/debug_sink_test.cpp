// The debugger sink: which levels reach the debugger output, the line it
// writes, and the count and progress texts.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "foundation/log.h"
#include "log_test_support.h"

namespace {

using logtest::DebugOutputCapture;

// The debugger sink takes an upper bound: levels 0 to 2 come out, 3 does not.
TEST(DebugSink, PassesLevelsUpToTwo) {
    const struct {
        int32_t level;
        bool passed;
    } cases[] = {{LOG_LEVEL_ERROR, true}, {1, true}, {LOG_LEVEL_TRACE, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // A fresh capture for each case, so the count below covers this level alone.
        DebugOutputCapture output;
        CDbgViewResponder sink("Qor");
        sink.OnLog(c.level, "F", 1, "m");
        EXPECT_EQ(output.Texts().size(), c.passed ? 1u : 0u);
    }
}

TEST(DebugSink, LineCarriesIdsTagOperationAndSourceLine) {
    DebugOutputCapture output;
    CMsgBase logger;
    // The logger owns the sink it is given and destroys it with itself, so the test never deletes
    // it.
    logger.AddResponder(new CDbgViewResponder("Qor"));
    logger.Log(LOG_LEVEL_TRACE, "EngineAdapterAttach", 314, "hr: %#x", 0x8007000Eu);

    ASSERT_EQ(output.Texts().size(), 1u);
    // The ids are known and matched literally; the time comes from the running clock, so only its
    // digits and separators are checked.
    const std::string expected = "\\[" + logtest::PaddedId(getpid()) + "\\]\\[" +
                                 logtest::PaddedId(syscall(SYS_gettid)) +
                                 "\\]\\[\\d\\d:\\d\\d:\\d\\d \\d{3}\\]"
                                 "\\[Qor\\]\\[EngineAdapterAttach@314\\] hr: 0x8007000e\n";
    EXPECT_TRUE(std::regex_match(output.Texts()[0], std::regex(expected))) << output.Texts()[0];
}

TEST(DebugSink, CountAndProgressTextsPassWithoutLevel) {
    DebugOutputCapture output;
    CMsgBase logger;
    logger.AddResponder(new CDbgViewResponder("Qor"));
    logger.Count("Enroll", 5);
    // The largest 32-bit unsigned value, which would print as -1 if the count were formatted as
    // signed.
    logger.Count("Slots", 4294967295u);
    logger.Progress(-7);
    // These texts carry no ids, time, tag or line feed, unlike a logged line.
    EXPECT_EQ(output.Texts(),
              (std::vector<std::string>{"Enroll count is 5", "Slots count is 4294967295",
                                        "Progress is -7"}));
}

}  // namespace
