#include "identity_parse.h"

#include <cstring>
#include <vector>

#include "identity_text.h"

namespace wbiohost {

namespace {

constexpr size_t kMaximumSubAuthorities = 5;  // 8 + 4 * 5 = 28 bytes

// Accepts plain decimal digits only: no sign, space or hex prefix. Twenty characters are enough
// for the largest 64-bit value.
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t* value) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    uint64_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so nothing can overflow. With the limit 4294967295 and
        // 429496729 read so far, a 5 passes because (limit - 5) / 10 is 429496729, but a 6 gives
        // 429496728 and is refused. The limit must be at least 9, or the subtraction wraps.
        if (result > (limit - digit) / 10) {
            return false;
        }
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        // Without a further separator end is npos, and substr then takes the rest of the text.
        // Empty parts are kept, so a doubled dash reaches the callers as a part that fails their
        // checks.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool ParseSid(const std::string& text, WINBIO_IDENTITY* identity, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = "'" + text + "' is not an account SID: " + why;
        }
        return false;
    };
    if (text.size() > 1 && text.back() == '-') {
        return fail("it ends with a dash, where a sub-authority (a number) is missing");
    }
    const std::vector<std::string> parts = Split(text, '-');
    if (parts.size() < 3 || (parts[0] != "S" && parts[0] != "s") || parts[1] != "1") {
        return fail("expected S-1-<authority>-<sub-authority>..., e.g. S-1-5-21-1-2-3-1001");
    }
    const size_t subCount = parts.size() - 3;
    // An account is named by a sub-authority under its authority: S-1-5 alone
    // is the authority, which no user is.
    if (subCount == 0) {
        return fail(
            "it has no sub-authority; an account SID has at least one after its "
            "authority, as S-1-5-18 or S-1-5-21-1-2-3-1001");
    }
    if (subCount > kMaximumSubAuthorities) {
        return fail("at most 5 sub-authorities fit the chip's identity field");
    }
    uint64_t authority = 0;
    if (!ParseNumber(parts[2], 0xFFFFFFFFFFFFull, &authority)) {
        return fail("the authority '" + parts[2] + "' is not a number below 2^48");
    }
    WINBIO_IDENTITY parsed;
    std::memset(&parsed, 0, sizeof(parsed));
    parsed.Type = WINBIO_ID_TYPE_SID;
    uint8_t* sid = parsed.Value.AccountSid.Data;
    sid[0] = 1;
    sid[1] = static_cast<uint8_t>(subCount);
    for (size_t i = 0; i < 6; ++i) {
        sid[2 + i] = static_cast<uint8_t>(authority >> (8 * (5 - i)));
    }
    for (size_t i = 0; i < subCount; ++i) {
        uint64_t value = 0;
        if (!ParseNumber(parts[3 + i], 0xFFFFFFFFull, &value)) {
            return fail("the sub-authority '" + parts[3 + i] + "' is not a 32-bit number");
        }
        for (size_t b = 0; b < 4; ++b) {
            sid[8 + 4 * i + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    }
    parsed.Value.AccountSid.Size = static_cast<ULONG>(8 + 4 * subCount);
    *identity = parsed;
    return true;
}

bool ParseUuidBytes(const std::string& text, std::array<uint8_t, 16>* bytes) {
    std::string digits = text;
    if (digits.size() >= 2 && digits.front() == '{' && digits.back() == '}') {
        digits = digits.substr(1, digits.size() - 2);
    }
    const std::vector<std::string> groups = Split(digits, '-');
    const size_t sizes[] = {8, 4, 4, 4, 12};
    if (groups.size() != 5) {
        return false;
    }
    std::array<uint8_t, 16> parsed = {};
    size_t at = 0;
    for (size_t g = 0; g < 5; ++g) {
        // The exact, even group sizes make reading digit i + 1 valid below, and their sum of 32
        // digits fills the 16 bytes exactly.
        if (groups[g].size() != sizes[g]) {
            return false;
        }
        for (size_t i = 0; i < groups[g].size(); i += 2) {
            const int high = HexDigit(groups[g][i]);
            const int low = HexDigit(groups[g][i + 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            parsed[at++] = static_cast<uint8_t>(high * 16 + low);
        }
    }
    *bytes = parsed;
    return true;
}

std::string UuidText(const std::array<uint8_t, 16>& bytes) {
    const std::string hex = HexText(bytes.data(), bytes.size());
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

bool ParseGuid(const std::string& text, GUID* guid) {
    std::array<uint8_t, 16> bytes;
    if (!ParseUuidBytes(text, &bytes)) {
        return false;
    }
    // The text's leading bytes are the high ones: "00112233-4455-6677-..." gives Data1 0x00112233,
    // Data2 0x4455 and Data3 0x6677. The last eight bytes keep their written order.
    guid->Data1 =
        (static_cast<uint32_t>(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    guid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid->Data4, bytes.data() + 8, 8);
    return true;
}

}  // namespace wbiohost
