// Text between UTF-8 (what POSIX paths, the command line and our files hold) and
// the UTF-16 that Windows keeps in WCHAR text. `wchar_t` is 32 bits wide on Linux,
// but a WCHAR string here holds UTF-16 code units, one per element, exactly as on
// Windows: a code point above U+FFFF is a surrogate pair, and no element is above
// 0xFFFF. The platform's wide calls read their paths this way, and the host and
// the simulator write theirs this way, so all three agree on every name.
//
// Header only: the platform, the simulator and the host use it without linking
// anything of each other's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace winplat {

namespace utf16_detail {

inline bool IsSurrogate(uint32_t code) {
    return code >= 0xD800 && code <= 0xDFFF;
}

inline void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace utf16_detail

// The UTF-16 form of UTF-8 text; nothing for text that is not UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, a value beyond
// U+10FFFF), with the offset of the first byte at fault in `invalidAt`.
inline std::optional<std::wstring> Utf8ToUtf16(std::string_view text, size_t* invalidAt = nullptr) {
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    std::wstring wide;
    wide.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        bool valid = length != 0 && i + length <= text.size();
        uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        if (!valid || code < kSmallest[length] || code > 0x10FFFF ||
            utf16_detail::IsSurrogate(code)) {
            if (invalidAt != nullptr) {
                *invalidAt = i;
            }
            return std::nullopt;
        }
        if (code < 0x10000) {
            wide += static_cast<wchar_t>(code);
        } else {
            code -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (code >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        }
        i += length;
    }
    return wide;
}

// The UTF-8 form of UTF-16 text; nothing for an unpaired surrogate or an element
// above 0xFFFF (no WCHAR holds one), with its index in `invalidAt`.
inline std::optional<std::string> Utf16ToUtf8(std::wstring_view text, size_t* invalidAt = nullptr) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = static_cast<uint32_t>(text[i]);
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        const uint32_t next = i + 1 < text.size() ? static_cast<uint32_t>(text[i + 1]) : 0;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        } else if (code > 0xFFFF || utf16_detail::IsSurrogate(code)) {
            if (invalidAt != nullptr) {
                *invalidAt = i;
            }
            return std::nullopt;
        }
        utf16_detail::AppendUtf8(code, out);
    }
    return out;
}

}  // namespace winplat
