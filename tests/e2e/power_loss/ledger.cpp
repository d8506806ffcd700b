/*
 * Turns the child's lines into what must hold after a kill: which fingers are still owed, which
 * are gone for good, and which number is free next. Apply must see the lines in the order they
 * were written, since a deletion withdraws an earlier commit, and Phase judges by the last of
 * them. A finger whose deletion began but was not acknowledged is in neither set.
 */
#include "ledger.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace powerloss {

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

}  // namespace

bool Ledger::Apply(const std::string& line, std::string* problem) {
    m_lastLine = line;
    if (StartsWith(line, "error ")) {
        m_workerError = line.substr(6);
        return true;
    }
    const std::vector<std::string> words = Words(line);
    if (line == "attach" || line == "begin open" || line == "opened" || line == "detach" ||
        line == "reopen device") {
        return true;
    }
    const bool aboutFinger = words.size() == 3 || (words.size() == 4 && words[0] == "begin");
    // "begin enroll account 12" gives 2 and "committed account 12" gives 1. A line of fewer than
    // two words wraps round, but then aboutFinger is false and the index goes unused.
    const size_t at = words.size() - 2;
    const std::optional<Finger> finger =
        aboutFinger ? ParseFinger(words[at], words[at + 1]) : std::nullopt;
    if (!finger) {
        *problem = "not a line the child writes: \"" + line + "\"";
        return false;
    }
    const std::string what = words.size() == 4 ? "begin " + words[1] : words[0];
    if (what == "begin enroll") {
        // The number is spent once enrollment begins, committed or not: after "begin enroll
        // account 12" the next child starts at 13.
        m_nextNumber = std::max(m_nextNumber, finger->number + 1);
    } else if (what == "committed") {
        m_promised.insert(*finger);
    } else if (what == "begin delete" || what == "deleted") {
        // From the moment its deletion begins the finger may go.
        m_promised.erase(*finger);
        if (what == "deleted") {
            m_deleted.insert(*finger);
        }
    } else {
        *problem = "not a line the child writes: \"" + line + "\"";
        return false;
    }
    return true;
}

std::string Ledger::Phase() const {
    static const std::pair<const char*, const char*> kPhases[] = {
        {"attach", "attaching"},       {"begin open", "opening the database"},
        {"begin enroll", "enrolling"}, {"begin delete", "deleting"},
        {"detach", "detaching"},       {"reopen device", "reopening the device"},
    };
    // Prefixes are enough, as the finger's name follows; "opened", "committed" and "deleted" match
    // none of them.
    for (const auto& [head, phase] : kPhases) {
        if (StartsWith(m_lastLine, head)) {
            return phase;
        }
    }
    return "between operations";
}

}  // namespace powerloss
