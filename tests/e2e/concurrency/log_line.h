// One line of an adapter's log file, read strictly: a line that was cut,
// joined with another or garbled does not parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace concurrency {

struct LogLine {
    uint64_t processId = 0;
    uint64_t threadId = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    std::string function;
    uint32_t sourceLine = 0;
    std::string message;

    // The line without its process, thread and time: what the same call
    // writes on every run.
    std::string What() const { return function + "@" + std::to_string(sourceLine) + " " + message; }
};

// "[ppppp][ttttt][hh:mm:ss mmm][Function@line] message", without the line feed:
// ids of at least five digits, a valid time of day, an operation name of
// letters, digits and underscores, and a message of printable text.
std::optional<LogLine> ParseLogLine(std::string_view line);

// The text `text` split at its line feeds. False when the last line has no
// line feed of its own (a line cut short).
bool SplitLines(std::string_view text, std::vector<std::string_view>* lines);

}  // namespace concurrency
