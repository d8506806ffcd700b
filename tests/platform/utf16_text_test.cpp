// UTF-8 and the UTF-16 of WCHAR text, both ways: what the host and the simulator
// write into wide paths and what the platform reads back from them.

#include <gtest/gtest.h>

#include <string>

#include "utf16_text.h"

namespace {

TEST(Utf16Text, CodePointsAboveTheBasicPlaneBecomeSurrogatePairs) {
    const struct {
        const char* utf8;
        std::wstring utf16;
    } cases[] = {
        {"", L""},
        {"state", L"state"},
        {"caf\xC3\xA9", {L'c', L'a', L'f', wchar_t(0xE9)}},                      // é
        {"\xE6\x8C\x87\xE7\xBA\xB9", {wchar_t(0x6307), wchar_t(0x7EB9)}},        // 指纹
        {"\xF0\x9F\x98\x80", {wchar_t(0xD83D), wchar_t(0xDE00)}},                // U+1F600
        {"\xF4\x8F\xBF\xBF", {wchar_t(0xDBFF), wchar_t(0xDFFF)}},                // U+10FFFF
        {"a\xF0\x90\x80\x80z", {L'a', wchar_t(0xD800), wchar_t(0xDC00), L'z'}},  // U+10000
        {"\xEF\xBF\xBF", {wchar_t(0xFFFF)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::optional<std::wstring> wide = winplat::Utf8ToUtf16(c.utf8);
        ASSERT_TRUE(wide.has_value());
        EXPECT_EQ(*wide, c.utf16);
        const std::optional<std::string> back = winplat::Utf16ToUtf8(*wide);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.utf8);
    }
}

TEST(Utf16Text, TextThatIsNotUtf8IsRefusedAtItsFirstFaultyByte) {
    const struct {
        std::string text;
        size_t at;
    } cases[] = {
        {"ab\x80", 2},                   // a continuation byte with no lead
        {"x\xC3", 1},                    // a lead byte cut short
        {"\xC3(", 0},                    // a lead byte followed by no continuation
        {"ok\xC0\xAF", 2},               // overlong '/'
        {"\xE0\x80\xAF", 0},             // overlong, three bytes
        {"\xF0\x8F\xBF\xBF", 0},         // overlong, four bytes
        {"\xED\xA0\x80", 0},             // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", 0},         // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", 0},     // five-byte form
        {"caf\xE9", 3},                  // Latin-1, not UTF-8
        {std::string("a\0\xFF", 3), 2},  // an embedded NUL is text, 0xFF is not
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        size_t at = 99;
        EXPECT_FALSE(winplat::Utf8ToUtf16(c.text, &at).has_value());
        EXPECT_EQ(at, c.at);
    }
}

TEST(Utf16Text, WideTextThatIsNotUtf16IsRefused) {
    const struct {
        std::wstring text;
        size_t at;
    } cases[] = {
        {{L'a', wchar_t(0xD83D)}, 1},                // high surrogate at the end
        {{wchar_t(0xD83D), L'a'}, 0},                // high surrogate without its partner
        {{L'a', L'b', wchar_t(0xDE00)}, 2},          // low surrogate alone
        {{wchar_t(0xDE00), wchar_t(0xD83D)}, 0},     // a pair the wrong way round
        {{L'x', static_cast<wchar_t>(0x1F600)}, 1},  // a code point squeezed into one element
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        size_t at = 99;
        EXPECT_FALSE(winplat::Utf16ToUtf8(c.text, &at).has_value());
        EXPECT_EQ(at, c.at);
    }
}

}  // namespace
