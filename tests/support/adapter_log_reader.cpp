/*
 * Reads back the adapter's log files so that tests can check what was logged since a chosen
 * moment. MakeProgramData points PROGRAMDATA at a fresh folder, and LogFolder looks the variable
 * up on each call, so it has to be set before a reader is built. Mark notes the size of each
 * matching file, and the query methods read only what lies beyond it, or all of a file that Mark
 * did not see. Has and Contains search the lines of all files, while Messages merges the files
 * first.
 */
#include "adapter_log_reader.h"

#include "log_shares.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// The adapter's files, oldest first (the names carry the time).
std::vector<fs::path> LogFiles(const std::string& prefix) {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code, a log folder that does not exist gives an empty range and not an
    // exception.
    for (const auto& entry : fs::directory_iterator(LogFolder(), error)) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadFrom(const fs::path& file, size_t offset) {
    // Binary mode keeps the offset in step with the byte counts of file_size.
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "[pid][tid][time][Function@line] message" -> function and message.
bool SplitLine(const std::string& line, std::string* function, std::string* message) {
    // In "[1][2][t][Foo@10] hr:0" the first @ is the anchor: the nearest [ before it and the first
    // "] " after it enclose Foo@10, leaving hr:0 as the message. Later brackets or @ signs in the
    // message do no harm. Without an @ the other searches are still defined, and the line is
    // refused.
    const size_t at = line.find('@');
    const size_t open = line.rfind('[', at);
    const size_t close = line.find("] ", at);
    if (at == std::string::npos || open == std::string::npos || close == std::string::npos) {
        return false;
    }
    *function = line.substr(open + 1, at - open - 1);
    *message = line.substr(close + 2);
    return true;
}

}  // namespace

std::string LogFolder() {
    const char* root = std::getenv("PROGRAMDATA");
    return std::string(root != nullptr ? root : "/tmp/ProgramData") + "/Velmora/WBDI";
}

std::string MakeProgramData(const char* tag) {
    std::string root = (fs::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    if (mkdtemp(root.data()) == nullptr) {
        std::abort();
    }
    // The last argument replaces a value the environment already has.
    setenv("PROGRAMDATA", root.c_str(), 1);
    fs::create_directories(fs::path(root) / "Velmora" / "WBDI");
    return root;
}

void RemoveProgramData(const std::string& root) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

AdapterLogReader::AdapterLogReader(std::string prefix) : m_prefix(std::move(prefix)) {
    // Hides the lines that earlier tests of the same run left in the folder.
    Mark();
}

void AdapterLogReader::Mark() {
    m_sizes.clear();
    for (const fs::path& file : LogFiles(m_prefix)) {
        std::error_code error;
        m_sizes[file.string()] = static_cast<size_t>(fs::file_size(file, error));
    }
}

std::vector<std::string> AdapterLogReader::NewLines() const {
    std::vector<std::string> lines;
    for (const fs::path& file : LogFiles(m_prefix)) {
        const auto known = m_sizes.find(file.string());
        const std::string text = ReadFrom(file, known == m_sizes.end() ? 0 : known->second);
        size_t start = 0;
        // A last line without a newline is returned too, while a final newline adds no empty line:
        // "a\nb" and "a\nb\n" both give a and b.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return lines;
}

bool AdapterLogReader::Has(const std::string& function, const std::string& message) const {
    for (const std::string& line : NewLines()) {
        std::string f;
        std::string m;
        if (SplitLine(line, &f, &m) && f == function && m == message) {
            return true;
        }
    }
    return false;
}

bool AdapterLogReader::Contains(const std::string& text) const {
    for (const std::string& line : NewLines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> AdapterLogReader::Messages(const std::string& function) const {
    // A line reaches the file of every unit attached at the time: each is taken once.
    std::vector<std::vector<std::string>> shares;
    // Keeps one list per file, even an empty one, since the merge has to know which file a line
    // came from to recognize its copies.
    for (const fs::path& file : LogFiles(m_prefix)) {
        const auto known = m_sizes.find(file.string());
        const std::string text = ReadFrom(file, known == m_sizes.end() ? 0 : known->second);
        std::vector<std::string>& share = shares.emplace_back();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            share.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    std::vector<std::string> messages;
    // The function is filtered only after the merge, which thus compares whole lines with their
    // process, thread and time.
    for (const std::string& line : MergeLogShares(shares)) {
        std::string f;
        std::string m;
        if (SplitLine(line, &f, &m) && f == function) {
            messages.push_back(m);
        }
    }
    return messages;
}

}  // namespace testsupport
