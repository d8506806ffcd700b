/*
 * Sets up a temporary log folder and reads back what the adapter writes there. PrepareLogFolder()
 * has to run first, because all paths are built from the root it stores. A SensorLogReader
 * remembers the size of the oldest log file when it is created; Lines() reopens that file on each
 * call and parses from there, and Messages() filters the result by function.
 */
#include "sensor_log.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;

namespace {

std::string& RootFolder() {
    static std::string root;
    return root;
}

// The first file, which every later line also reaches.
std::string FirstLogFile() {
    const std::vector<std::string> files = SensorLogFiles();
    return files.empty() ? std::string() : files.front();
}

}  // namespace

void PrepareLogFolder() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "qorsensor-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    RootFolder() = pattern;
    fs::create_directories(fs::path(pattern) / "Velmora" / "WBDI");
    setenv("PROGRAMDATA", pattern.c_str(), 1);
}

void RemoveLogFolder() {
    if (!RootFolder().empty()) {
        std::error_code ignored;
        fs::remove_all(RootFolder(), ignored);
    }
}

std::string LogFolder() {
    return (fs::path(RootFolder()) / "Velmora" / "WBDI").string();
}

std::vector<std::string> SensorLogFiles() {
    std::vector<std::string> files;
    std::error_code error;
    // With an error code passed in, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(LogFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Sensor_", 0) == 0) {
            files.push_back(entry.path().string());
        }
    }
    // The names carry the creation time, so name order is age order.
    std::sort(files.begin(), files.end());
    return files;
}

SensorLogReader::SensorLogReader() {
    const std::string file = FirstLogFile();
    std::error_code error;
    // Without a file yet, the reader starts at 0 and will return everything from the first line
    // on.
    m_start = file.empty() ? 0 : fs::file_size(file, error);
}

std::vector<LogLine> SensorLogReader::Lines() const {
    std::vector<LogLine> lines;
    const std::string file = FirstLogFile();
    if (file.empty()) {
        return lines;
    }
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(m_start));
    // Matches lines such as "[12345][23456][10:20:30 400][SensorAdapterReset@120] ->" and captures
    // the function, the source line and the message. Lines of another shape are skipped.
    static const std::regex kLine(
        R"(^\[\d{5,}\]\[\d{5,}\]\[\d\d:\d\d:\d\d \d\d\d\]\[([^@\]]+)@(\d+)\] (.*)$)");
    std::string text;
    while (std::getline(in, text)) {
        std::smatch match;
        if (std::regex_match(text, match, kLine)) {
            lines.push_back({match[1].str(), std::stoi(match[2].str()), match[3].str()});
        }
    }
    return lines;
}

std::vector<std::string> SensorLogReader::Messages(const std::string& function) const {
    std::vector<std::string> messages;
    for (const LogLine& line : Lines()) {
        if (line.function == function) {
            messages.push_back(line.message);
        }
    }
    return messages;
}
