/*
 * Takes a log line apart from left to right with a cursor that moves only forward. ParseLogLine
 * chains the cursor's readers, each starting where the previous one stopped, and gives up at the
 * first that fails, so a partly filled record is never returned. SplitLines cuts a whole text into
 * single lines without their line feeds, the form ParseLogLine expects.
 */
#include "log_line.h"

#include <cctype>
#include <vector>

namespace concurrency {

namespace {

// Reads what `line` holds from `at` on, advancing `at` past what was read.
class Cursor {
  public:
    explicit Cursor(std::string_view line) : m_line(line) {}

    // Moves on only when the whole text matches. substr clamps at the end of the line, so a line
    // cut inside a separator compares unequal.
    bool Literal(std::string_view text) {
        if (m_line.substr(m_at, text.size()) != text) {
            return false;
        }
        m_at += text.size();
        return true;
    }

    // Decimal digits, at least `fewest` and at most `most` of them.
    bool Digits(size_t fewest, size_t most, uint64_t* value) {
        size_t count = 0;
        uint64_t result = 0;
        // Stops after `most` digits even if more follow; in ParseLogLine a surplus digit then
        // fails the next literal.
        while (m_at < m_line.size() && std::isdigit(static_cast<unsigned char>(m_line[m_at])) &&
               count < most) {
            result = result * 10 + static_cast<uint64_t>(m_line[m_at] - '0');
            ++m_at;
            ++count;
        }
        *value = result;
        return count >= fewest;
    }

    // Exactly `digits` wide and at most `highest`: with 2 and 23, "07" gives 7, while "7:" is too
    // short and "24" too large.
    bool Field(size_t digits, uint64_t highest, int* value) {
        uint64_t read = 0;
        if (!Digits(digits, digits, &read) || read > highest) {
            return false;
        }
        *value = static_cast<int>(read);
        return true;
    }

    bool Name(std::string* name) {
        const size_t start = m_at;
        while (m_at < m_line.size() &&
               (std::isalnum(static_cast<unsigned char>(m_line[m_at])) || m_line[m_at] == '_')) {
            ++m_at;
        }
        name->assign(m_line.substr(start, m_at - start));
        return !name->empty();
    }

    // The rest of the line, which must be printable text.
    bool Rest(std::string* text) {
        for (size_t i = m_at; i < m_line.size(); ++i) {
            if (!std::isprint(static_cast<unsigned char>(m_line[i]))) {
                return false;
            }
        }
        text->assign(m_line.substr(m_at));
        m_at = m_line.size();
        return true;
    }

  private:
    std::string_view m_line;
    size_t m_at = 0;
};

}  // namespace

std::optional<LogLine> ParseLogLine(std::string_view text) {
    Cursor at(text);
    LogLine line;
    uint64_t sourceLine = 0;
    constexpr size_t kWidestId = 20;
    const bool parsed = at.Literal("[") && at.Digits(5, kWidestId, &line.processId) &&
                        at.Literal("][") && at.Digits(5, kWidestId, &line.threadId) &&
                        at.Literal("][") && at.Field(2, 23, &line.hour) && at.Literal(":") &&
                        at.Field(2, 59, &line.minute) && at.Literal(":") &&
                        at.Field(2, 60, &line.second) && at.Literal(" ") &&
                        at.Field(3, 999, &line.millisecond) && at.Literal("][") &&
                        at.Name(&line.function) && at.Literal("@") &&
                        at.Digits(1, 9, &sourceLine) && at.Literal("] ") && at.Rest(&line.message);
    if (!parsed) {
        return std::nullopt;
    }
    // At most nine digits were read, so the largest value, 999999999, fits 32 bits.
    line.sourceLine = static_cast<uint32_t>(sourceLine);
    return line;
}

// The views point into `text`, which must outlive them, and are appended to what `lines` already
// holds. "a\nb" adds "a" and "b" and returns false; empty text adds nothing and returns true.
bool SplitLines(std::string_view text, std::vector<std::string_view>* lines) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines->push_back(text.substr(start));
            return false;
        }
        lines->push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

}  // namespace concurrency
