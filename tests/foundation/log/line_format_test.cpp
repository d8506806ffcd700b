// The exact layout of file and debugger lines, with chosen ids and times, and
// how a line that does not fit its buffer is cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/log.h"

namespace {

// The date is fixed because no line layout prints it; only the time of day varies between cases.
SYSTEMTIME TimeOfDay(WORD hour, WORD minute, WORD second, WORD millisecond) {
    SYSTEMTIME time{};
    time.wYear = 2024;
    time.wMonth = 2;
    time.wDay = 29;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    time.wMilliseconds = millisecond;
    return time;
}

// One set of fields with the exact text expected from both layouts, which differ only in the tag
// between the time and the operation.
struct LineCase {
    const char* name;
    DWORD processId;
    DWORD threadId;
    SYSTEMTIME time;
    const char* function;
    int32_t line;
    const char* message;
    const char* expectedFileLine;
    const char* expectedDebugLine;  // with the tag "Tag"
};

// Five digits is the least width of an id, not a limit: 7 becomes 00007, while 4000000000, beyond
// the signed 32-bit range, stays whole. Null texts print as nothing, but their brackets, the @ and
// the space before the message remain.
const LineCase kLineCases[] = {
    {"ShortIdsArePadded", 7, 42, TimeOfDay(1, 2, 3, 4), "SensorAdapterAttach", 123, "->",
     "[00007][00042][01:02:03 004][SensorAdapterAttach@123] ->\n",
     "[00007][00042][01:02:03 004][Tag][SensorAdapterAttach@123] ->\n"},
    {"FiveDigitIdsAsTheyAre", 99999, 10000, TimeOfDay(23, 59, 59, 999), "F", 1, "hr: 0x0",
     "[99999][10000][23:59:59 999][F@1] hr: 0x0\n",
     "[99999][10000][23:59:59 999][Tag][F@1] hr: 0x0\n"},
    {"LongIdsInFull", 123456, 4000000000u, TimeOfDay(0, 0, 0, 0), "F", 2, "m",
     "[123456][4000000000][00:00:00 000][F@2] m\n",
     "[123456][4000000000][00:00:00 000][Tag][F@2] m\n"},
    {"MissingTextsPrintEmpty", 1, 2, TimeOfDay(12, 30, 0, 50), nullptr, -1, nullptr,
     "[00001][00002][12:30:00 050][@-1] \n", "[00001][00002][12:30:00 050][Tag][@-1] \n"},
};

class LineLayout : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineLayout, FileAndDebuggerLinesMatchExactly) {
    const LineCase& c = GetParam();
    char fileLine[kLogFileLineBufferSize] = {};
    const size_t fileLength = FormatFileLogLine(fileLine, sizeof fileLine, c.processId, c.threadId,
                                                c.time, c.function, c.line, c.message);
    EXPECT_STREQ(fileLine, c.expectedFileLine);
    // The returned length counts the feed and leaves out the terminating zero.
    EXPECT_EQ(fileLength, strlen(c.expectedFileLine));

    char debugLine[kLogDebugLineBufferSize] = {};
    const size_t debugLength =
        FormatDebugLogLine(debugLine, sizeof debugLine, c.processId, c.threadId, c.time, "Tag",
                           c.function, c.line, c.message);
    EXPECT_STREQ(debugLine, c.expectedDebugLine);
    EXPECT_EQ(debugLength, strlen(c.expectedDebugLine));
}

// Test names and failure messages carry the case name, not its bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the readable name from the case itself, so a new entry in the table needs a unique name of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, LineLayout, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The layouts are built without printf; they must still be exactly what the
// documented formats give, for extreme ids, times and source lines, and cut at
// every buffer size the same way.
TEST(LineLayout, AgreesWithThePrintfFormatsAtEveryBufferSize) {
    struct Fields {
        DWORD processId;
        DWORD threadId;
        SYSTEMTIME time;
        const char* function;
        int32_t line;
        const char* message;
    };
    // Values at the edges of their types: the largest 32-bit id, hours and milliseconds wider than
    // their padding, and the largest and smallest source lines. The smallest is written as a
    // subtraction because 2147483648 does not fit an int.
    const Fields cases[] = {
        {0, 0, TimeOfDay(0, 0, 0, 0), "", 0, ""},
        {4294967295u, 100000, TimeOfDay(9, 5, 59, 999), "SensorAdapterStartCapture", 2147483647,
         "hr: 0x80098005"},
        {12345, 54321, TimeOfDay(65535, 100, 7, 1000), "F", -2147483647 - 1, "negative line"},
        {1, 99999, TimeOfDay(23, 59, 59, 9), nullptr, -7, nullptr},
    };
    for (const Fields& c : cases) {
        // Null texts become empty strings for the reference, since giving a null pointer to %s is
        // undefined.
        const std::string function = c.function != nullptr ? c.function : "";
        const std::string message = c.message != nullptr ? c.message : "";
        char expectedFile[256] = {};
        snprintf(expectedFile, sizeof expectedFile, "[%05u][%05u][%02d:%02d:%02d %03d][%s@%d] %s",
                 c.processId, c.threadId, c.time.wHour, c.time.wMinute, c.time.wSecond,
                 c.time.wMilliseconds, function.c_str(), c.line, message.c_str());
        char expectedDebug[256] = {};
        snprintf(expectedDebug, sizeof expectedDebug,
                 "[%05u][%05u][%02d:%02d:%02d %03d][%s][%s@%d] %s", c.processId, c.threadId,
                 c.time.wHour, c.time.wMinute, c.time.wSecond, c.time.wMilliseconds, "Tag",
                 function.c_str(), c.line, message.c_str());
        // The reference texts have no feed; it is added after the cut, because a line keeps its
        // feed however short it gets.
        const struct {
            const char* name;
            std::string whole;
            bool debug;
        } layouts[] = {{"file", expectedFile, false}, {"debugger", expectedDebug, true}};
        for (const auto& layout : layouts) {
            // Two bytes is the least that holds a feed and a terminating zero. The whole text fits
            // from its size plus 2, so the last round has one byte to spare.
            for (size_t size = 2; size <= layout.whole.size() + 3; ++size) {
                SCOPED_TRACE(std::string(layout.name) + " line of " + layout.whole +
                             " in a buffer of " + std::to_string(size));
                // Filled with a visible character, so the terminator has to come from the
                // formatter and not from zeroed memory.
                std::vector<char> buffer(size, '#');
                const size_t length =
                    layout.debug ? FormatDebugLogLine(buffer.data(), size, c.processId, c.threadId,
                                                      c.time, "Tag", c.function, c.line, c.message)
                                 : FormatFileLogLine(buffer.data(), size, c.processId, c.threadId,
                                                     c.time, c.function, c.line, c.message);
                // Two bytes go to the feed and the zero. A buffer of 10 with both ids zero keeps
                // the 8 characters "[00000][" and returns 9 with the feed.
                const std::string expected = layout.whole.substr(0, size - 2) + "\n";
                // Fatal, so that the first wrong size is reported instead of every size after it.
                ASSERT_EQ(std::string(buffer.data()), expected);
                ASSERT_EQ(length, expected.size());
            }
        }
    }
}

// A message of a chosen length around the point where the line stops fitting.
// The buffer is a heap block of exactly the line buffer size, so that any
// write past it is caught by the address sanitizer.
class CutLine : public ::testing::TestWithParam<int> {
  protected:
    // Must match the ids, time, operation and source line passed in the test below, or the
    // computed message length no longer meets the end of the buffer.
    static constexpr const char* kPrefix = "[00007][00042][01:02:03 004][F@9] ";
};

TEST_P(CutLine, FileLineIsCutToItsBufferAndEndsWithOneLineFeed) {
    const size_t prefixLength = strlen(kPrefix);
    // Text that exactly fills the buffer: everything but the feed and the zero.
    const size_t fullRoom = kLogFileLineBufferSize - 2;
    // The prefix is 34 characters, so parameter 0 gives a message 36 shorter than the buffer. A
    // parameter of -1 is converted to size_t and wraps, and the sum still comes out one less.
    const size_t messageLength = fullRoom - prefixLength + GetParam();
    std::string message(messageLength, 'x');
    message.back() = 'y';  // shows whether the end of the message survived

    std::vector<char> buffer(kLogFileLineBufferSize, '#');
    const size_t length = FormatFileLogLine(buffer.data(), buffer.size(), 7, 42,
                                            TimeOfDay(1, 2, 3, 4), "F", 9, message.c_str());

    const std::string whole = std::string(kPrefix) + message;
    const std::string expected = whole.substr(0, fullRoom) + "\n";
    EXPECT_EQ(std::string(buffer.data()), expected);
    EXPECT_EQ(length, expected.size());
    EXPECT_LE(length, kLogFileLineBufferSize - 1);
    // The character before the feed is the message's last one only if nothing was cut. With
    // parameter 1 the y is the one character dropped and an x stands there.
    EXPECT_EQ(GetParam() <= 0, expected[expected.size() - 2] == 'y');
}

// Named by how far the message reaches past the room the line has.
std::string OverhangName(const ::testing::TestParamInfo<int>& info) {
    // A minus sign is not allowed in a test name, so the negative case gets a word of its own.
    if (info.param == 0) {
        return "ExactFit";
    }
    return info.param < 0 ? "OneShort" : "Over" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(AroundTheEnd, CutLine, ::testing::Values(-1, 0, 1, 2, 5000), OverhangName);

TEST(CutLine, DebuggerLineIsCutToItsBuffer) {
    const std::string message(5000, 'z');
    std::vector<char> buffer(kLogDebugLineBufferSize, '#');
    const size_t length = FormatDebugLogLine(buffer.data(), buffer.size(), 1, 2,
                                             TimeOfDay(0, 0, 0, 0), "Tag", "F", 3, message.c_str());
    // Fatal, because the checks below index the buffer by this length.
    ASSERT_EQ(length, kLogDebugLineBufferSize - 1);
    EXPECT_EQ(strlen(buffer.data()), length);
    EXPECT_EQ(buffer[length - 1], '\n');
    EXPECT_EQ(buffer[length - 2], 'z');
}

// Below the loop's smallest useful size the feed gives way before the terminator: two bytes hold
// both and return 1, one byte holds only the zero and returns 0.
TEST(CutLine, TinyBuffersStayTerminated) {
    char two[2] = {'#', '#'};
    EXPECT_EQ(FormatFileLogLine(two, sizeof two, 1, 2, TimeOfDay(0, 0, 0, 0), "F", 3, "m"), 1u);
    EXPECT_STREQ(two, "\n");

    char one[1] = {'#'};
    EXPECT_EQ(FormatFileLogLine(one, sizeof one, 1, 2, TimeOfDay(0, 0, 0, 0), "F", 3, "m"), 0u);
    EXPECT_EQ(one[0], '\0');
}

}  // namespace
