// A log call's message is written exactly as vsnprintf writes it: for the
// conversions formatted without the C runtime and for those handed to it,
// whole and cut at every buffer size.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/log_message.h"

namespace {

// The length is kept apart from the text so that a wrong return value shows even when the
// characters are right.
struct Formatted {
    std::string text;
    size_t length;
};

Formatted Ours(size_t size, const char* format, ...) {
    // The guard byte is not zero, so even a stray terminator written one past the end changes it.
    std::string buffer(size + 1, '\x7f');  // one guard byte past `size`
    va_list args;
    va_start(args, format);
    const size_t length = FormatLogMessage(buffer.data(), size, format, args);
    va_end(args);
    EXPECT_EQ(buffer[size], '\x7f') << "wrote past the buffer";
    // With size 0 nothing may be written, not even a terminator, so the buffer holds no string to
    // read and the text is taken as empty.
    return {size == 0 ? std::string() : std::string(buffer.c_str()), length};
}

// vsnprintf returns the length the whole message would have, whereas FormatLogMessage is expected
// to return what was stored. The result is converted: a message of 10 characters in 4 bytes gives
// 3, and in 0 bytes gives 0.
Formatted Runtime(size_t size, const char* format, ...) {
    std::string buffer(size + 1, '\0');
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer.data(), size, format, args);
    va_end(args);
    // A negative result means the runtime could not format the message; it counts as nothing
    // written.
    const size_t written = length < 0 ? 0 : static_cast<size_t>(length);
    return {size == 0 ? std::string() : std::string(buffer.c_str()),
            written < size ? written : (size == 0 ? 0 : size - 1)};
}

// Each case formats the same arguments with both, at every size from 0 to
// one past the whole message.
#define EXPECT_LIKE_VSNPRINTF(format, ...)                                                   \
    do {                                                                                     \
        const Formatted whole = Runtime(4096, format, __VA_ARGS__);                          \
        for (size_t size = 0; size <= whole.text.size() + 1; ++size) {                       \
            const Formatted ours = Ours(size, format, __VA_ARGS__);                          \
            const Formatted expected = Runtime(size, format, __VA_ARGS__);                   \
            EXPECT_EQ(ours.text, expected.text) << format << " in " << size << " bytes";     \
            EXPECT_EQ(ours.length, expected.length) << format << " in " << size << " bytes"; \
        }                                                                                    \
    } while (false)

TEST(LogMessage, SimpleConversionsMatchTheRuntime) {
    EXPECT_LIKE_VSNPRINTF("hr: %#x", 0x80098005u);
    EXPECT_LIKE_VSNPRINTF("hr: %#x", 0u);  // no prefix for 0
    // The largest unsigned value gives the longest output of each kind: "0xffffffff" in
    // hexadecimal and "4294967295" in decimal.
    EXPECT_LIKE_VSNPRINTF("%#x %x %u", UINT_MAX, 0xABCDEFu, UINT_MAX);
    // INT_MIN is the awkward value here, because its magnitude does not fit in an int and plain
    // negation would overflow.
    EXPECT_LIKE_VSNPRINTF("%d %d %d %d", 0, -1, INT_MIN, INT_MAX);
    EXPECT_LIKE_VSNPRINTF("[%s] -> %s: 100%%", "WbioStorageAttach", "");
    EXPECT_LIKE_VSNPRINTF("Purpose %#x, Flags %#x, Size %d", 4u, 0u, 161);
    EXPECT_LIKE_VSNPRINTF("%s", "no conversions after this text");
    EXPECT_LIKE_VSNPRINTF("plain %s", "text");
}

TEST(LogMessage, OtherConversionsAreTheRuntimesOwn) {
    const wchar_t wide[] = L"C:\\ProgramData\\db.dat";
    EXPECT_LIKE_VSNPRINTF("%02X%02X %04X %08x %08X", 0xAu, 0xFFu, 0x1234u, 0xBEEFu, 0u);
    EXPECT_LIKE_VSNPRINTF("path %ls", wide);
    // Width, left alignment and precision together give "   42|ab  |ab".
    EXPECT_LIKE_VSNPRINTF("%5d|%-4s|%.2s", 42, "ab", "abcdef");
    // A plain %s comes before a conversion of the other kind, so the later one must still pick up
    // its own argument and the text must appear only once.
    EXPECT_LIKE_VSNPRINTF("%s then %p", "simple", static_cast<const void*>(wide));
    EXPECT_LIKE_VSNPRINTF("%s", static_cast<const char*>(nullptr));  // the runtime's "(null)"
    // The octal prefix turns 8 into "010", and %lu reads an argument wider than int where long has
    // 64 bits.
    EXPECT_LIKE_VSNPRINTF("%#o %lu", 8u, 123456789UL);
}

TEST(LogMessage, NullFormatIsAnEmptyMessage) {
    // No va_start is needed because a null format names no arguments to read.
    va_list none{};
    // The buffer starts without any terminator, so the empty string below proves that one was
    // written.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(FormatLogMessage(buffer, sizeof buffer, nullptr, none), 0u);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
