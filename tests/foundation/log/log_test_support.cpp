/*
 * Gives the log tests a private application data folder and the means to read back what the sinks
 * wrote. The fixture points PROGRAMDATA at a new temporary folder before each test and restores it
 * afterwards. ReadLogFile takes the start and end lines off a file and splits the rest, and
 * ParseFileLine breaks one such line into its fields. The capture object collects debugger texts
 * for as long as it lives.
 */
#include "log_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "winplat_host.h"

namespace logtest {

void LogFolderTest::SetUp() {
    if (const char* saved = std::getenv("PROGRAMDATA")) {
        m_savedProgramData = saved;
    }
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "qorlog.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_appData = pattern;
    if (m_createLogFolder) {
        std::filesystem::create_directories(LogFolder());
    }
    setenv("PROGRAMDATA", m_appData.c_str(), 1);
}

void LogFolderTest::TearDown() {
    if (m_savedProgramData) {
        setenv("PROGRAMDATA", m_savedProgramData->c_str(), 1);
    } else {
        // A variable that was not set before is removed, not left empty.
        unsetenv("PROGRAMDATA");
    }
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the teardown.
    std::filesystem::remove_all(m_appData, ignored);
}

std::vector<std::string> LogFolderTest::FilesUnderAppData() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_appData)) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// Binary mode keeps every byte; a file that cannot be opened reads as an empty string.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t feed = text.find('\n', start);
        // The feed stays with its line, and a last piece without one is kept: "a\nb" gives "a\n"
        // and "b".
        const size_t end = feed == std::string::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

LogFileContent ReadLogFile(const std::string& path) {
    std::string body = ReadFileBytes(path);
    LogFileContent content;
    const std::string start = kLogFileStartLine;
    const std::string end = kLogFileEndLine;
    if (body.compare(0, start.size(), start) == 0) {
        content.hasStartLine = true;
        body.erase(0, start.size());
    }
    // The size check comes first because the subtraction would wrap on a shorter body and compare
    // would throw.
    if (body.size() >= end.size() && body.compare(body.size() - end.size(), end.size(), end) == 0) {
        content.hasEndLine = true;
        body.erase(body.size() - end.size());
    }
    content.lines = SplitLines(body);
    return content;
}

std::optional<FileLine> ParseFileLine(const std::string& line) {
    static const std::regex layout(
        R"(\[(\d{5,})\]\[(\d{5,})\]\[(\d\d):(\d\d):(\d\d) (\d\d\d)\]\[([^@\]\n]*)@(-?\d+)\] ([^\n]*)\n)");
    std::smatch match;
    // The whole line must match, including its single closing feed.
    if (!std::regex_match(line, match, layout)) {
        return std::nullopt;
    }
    FileLine fields;
    fields.processId = match[1];
    fields.threadId = match[2];
    fields.hour = std::stoi(match[3]);
    fields.minute = std::stoi(match[4]);
    fields.second = std::stoi(match[5]);
    fields.millisecond = std::stoi(match[6]);
    fields.function = match[7];
    fields.sourceLine = std::stoi(match[8]);
    fields.message = match[9];
    return fields;
}

DebugOutputCapture::DebugOutputCapture() {
    WinplatSetDebugSink(&Collect, this);
}

DebugOutputCapture::~DebugOutputCapture() {
    // Unregisters before the object goes, since the sink holds a pointer to it.
    WinplatSetDebugSink(nullptr, nullptr);
}

void DebugOutputCapture::Collect(void* context, const char* text) {
    static_cast<DebugOutputCapture*>(context)->m_texts.emplace_back(text);
}

std::string PaddedId(unsigned long id) {
    char text[32];
    snprintf(text, sizeof text, "%05lu", id);
    return text;
}

}  // namespace logtest
