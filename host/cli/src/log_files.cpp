#include "log_files.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAdapters[] = {"Sensor", "Engine", "Storage"};

}  // namespace

LogSnapshot TakeLogSnapshot(const std::string& folder) {
    LogSnapshot snapshot;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        const uintmax_t size = it->file_size(sizeError);
        if (!sizeError) {
            snapshot[it->path().filename().string()] = size;
        }
    }
    return snapshot;
}

std::vector<std::string> LogFilesWritten(const std::string& folder, const LogSnapshot& before) {
    std::vector<std::string> written;
    for (const auto& [name, size] : TakeLogSnapshot(folder)) {
        const auto old = before.find(name);
        if (old == before.end() || old->second != size) {
            written.push_back((fs::path(folder) / name).string());
        }
    }
    return written;
}

std::vector<AdapterLogTail> NewestLogLines(const std::string& folder, size_t count) {
    const LogSnapshot files = TakeLogSnapshot(folder);
    std::vector<AdapterLogTail> tails;
    for (const char* adapter : kAdapters) {
        AdapterLogTail tail;
        tail.adapter = adapter;
        const std::string prefix = std::string(adapter) + "_";
        // Names are <adapter>_<yyyymmddhhmmss>.txt: the greatest is the newest.
        for (const auto& [name, size] : files) {
            if (name.rfind(prefix, 0) == 0) {
                tail.path = (fs::path(folder) / name).string();
            }
        }
        if (!tail.path.empty()) {
            std::ifstream in(tail.path);
            std::deque<std::string> last;
            for (std::string line; std::getline(in, line);) {
                // The closing line ends in "\n\r": the lone "\r" is no line.
                while (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                if (line.empty()) {
                    continue;
                }
                last.push_back(line);
                if (last.size() > count) {
                    last.pop_front();
                }
            }
            tail.lines.assign(last.begin(), last.end());
        }
        tails.push_back(std::move(tail));
    }
    return tails;
}

}  // namespace wbiohost
