/*
 * Parses INF text into sections of lines with unquoted fields, then answers lookups and expands
 * %token% names. Parse sends a line through the quote-aware splitter up to three times: to cut the
 * comment, to find the '=' and to separate the fields. Quotes are removed only from finished
 * pieces, since the splitter needs them to tell a separator from text. Faults are collected with
 * their line numbers and parsing goes on. Lookups fold case through Lower, so the section map is
 * keyed by lower-case names while order_ keeps the spelling first seen.
 */
#include "inf_document.h"

#include <cctype>
#include <sstream>

namespace qor::package {
namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits at `separator` outside double quotes; `"` inside quotes is written `""`.
// Returns false when a quote is left open.
bool SplitOutsideQuotes(const std::string& text, char separator, std::vector<std::string>* parts,
                        bool stop_at_comment) {
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            current += c;
            // A doubled quote inside quotes flips the state twice, so it needs no case of its own
            // here: a,"b,""c",d splits into a, "b,""c" and d with the quotes kept.
            quoted = !quoted;
        } else if (!quoted && stop_at_comment && c == ';') {
            break;
        } else if (!quoted && c == separator) {
            parts->push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Runs even for empty text, so callers can take front() of the parts without a check.
    parts->push_back(current);
    return !quoted;
}

// A field's value: trimmed, its quoted pieces joined without the quotes.
std::string FieldValue(const std::string& raw) {
    const std::string trimmed = Trim(raw);
    std::string value;
    bool quoted = false;
    // A doubled quote counts only while inside quotes, so "" alone is an empty value and "a ""b"""
    // becomes a "b".
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] != '"') {
            value += trimmed[i];
        } else if (quoted && i + 1 < trimmed.size() && trimmed[i + 1] == '"') {
            value += '"';  // "" inside quotes is one quote
            ++i;
        } else {
            quoted = !quoted;
        }
    }
    return value;
}

const std::vector<InfLine> kNoLines;

}  // namespace

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

InfDocument InfDocument::Parse(const std::string& text) {
    InfDocument document;
    std::istringstream lines(text);
    std::string raw;
    std::string current;
    int number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        std::vector<std::string> uncommented;
        const bool closed = SplitOutsideQuotes(raw, '\0', &uncommented, true);
        const std::string line = Trim(uncommented.front());
        if (!closed) {
            document.syntax_problems_.push_back("line " + std::to_string(number) +
                                                " leaves a quote open");
        }
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                document.syntax_problems_.push_back("line " + std::to_string(number) +
                                                    " opens a section name it does not close");
                // current keeps its old value, so the lines after a broken header are filed under
                // the section before it.
                continue;
            }
            current = Trim(line.substr(1, line.size() - 2));
            if (!document.sections_.count(Lower(current))) {
                document.order_.push_back(current);
            }
            // Creates the section even when no line follows, so HasSection finds an empty one; a
            // repeated header adds its lines to the same section. It must come after the count
            // above, or order_ would stay empty.
            document.sections_[Lower(current)];
            continue;
        }
        if (current.empty()) {
            document.syntax_problems_.push_back("line " + std::to_string(number) +
                                                " stands outside any section");
            continue;
        }
        InfLine entry;
        entry.number = number;
        std::vector<std::string> sides;
        SplitOutsideQuotes(line, '=', &sides, false);
        std::string values = line;
        if (sides.size() > 1) {
            entry.key = FieldValue(sides.front());
            // The split keeps quotes and spaces, so the first side's size is also the offset of
            // the '='. For K = a=b it is 2, and " a=b" remains, later '=' signs included.
            values = line.substr(sides.front().size() + 1);
        }
        std::vector<std::string> fields;
        SplitOutsideQuotes(values, ',', &fields, false);
        for (const auto& field : fields) {
            entry.fields.push_back(FieldValue(field));
        }
        document.sections_[Lower(current)].push_back(entry);
    }
    return document;
}

bool InfDocument::HasSection(const std::string& name) const {
    return sections_.count(Lower(name)) != 0;
}

const std::vector<InfLine>& InfDocument::Section(const std::string& name) const {
    const auto found = sections_.find(Lower(name));
    // The result refers into the document or to a static empty list, so it must not be used after
    // the document is gone.
    return found == sections_.end() ? kNoLines : found->second;
}

std::vector<std::string> InfDocument::SectionNames() const {
    return order_;
}

std::string InfDocument::Substitute(const std::string& text,
                                    std::vector<std::string>* unknown) const {
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('%', at);
        const auto close = open == std::string::npos ? open : text.find('%', open + 1);
        if (close == std::string::npos) {
            result += text.substr(at);
            break;
        }
        result += text.substr(at, open - at);
        const std::string token = text.substr(open + 1, close - open - 1);
        at = close + 1;
        if (token.empty()) {
            result += '%';
            continue;
        }
        bool found = false;
        // The first matching entry wins and only its first field counts. Its text is not scanned
        // for further tokens, so an entry cannot expand into itself.
        for (const auto& entry : Section("Strings")) {
            if (entry.key && Lower(*entry.key) == Lower(token) && !entry.fields.empty()) {
                result += entry.fields.front();
                found = true;
                break;
            }
        }
        if (!found) {
            unknown->push_back(token);
            result += "%" + token + "%";
        }
    }
    return result;
}

}  // namespace qor::package
