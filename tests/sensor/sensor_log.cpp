/*
 * Gives a test process a log folder of its own and reads back what was logged there. One static
 * string holds the folder path: PrepareLogFolder sets it, and the listing, the reader and the
 * clean-up all start from it. A reader notes the file sizes when it is built; each later call to
 * Lines lists the files afresh, reads past those sizes, merges the shares and parses the result.
 */
#include "sensor_log.h"

#include "log_shares.h"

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

}  // namespace

void PrepareLogFolder() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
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
    // With an error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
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
    for (const std::string& file : SensorLogFiles()) {
        std::error_code error;
        m_sizes[file] = fs::file_size(file, error);
    }
}

std::vector<LogLine> SensorLogReader::Lines() const {
    // A line reaches the file of every unit attached at the time: each is taken once.
    std::vector<std::vector<std::string>> shares;
    for (const std::string& file : SensorLogFiles()) {
        const auto known = m_sizes.find(file);
        std::ifstream in(file, std::ios::binary);
        // A file without a noted size appeared after the reader was built, so it is read from its
        // start.
        in.seekg(static_cast<std::streamoff>(known == m_sizes.end() ? 0 : known->second));
        std::vector<std::string>& share = shares.emplace_back();
        std::string text;
        while (std::getline(in, text)) {
            share.push_back(text);
        }
    }
    static const std::regex kLine(
        R"(^\[\d{5,}\]\[\d{5,}\]\[\d\d:\d\d:\d\d \d\d\d\]\[([^@\]]+)@(\d+)\] (.*)$)");
    std::vector<LogLine> lines;
    for (const std::string& text : testsupport::MergeLogShares(shares)) {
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
