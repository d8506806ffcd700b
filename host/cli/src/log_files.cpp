/*
 * Finds out which adapter log files a command wrote and reads the newest lines of each adapter.
 * Log names carry the local time to the second, so waiting for unused names before an Attach gives
 * the command files of its own. A snapshot taken before the command is compared with one taken
 * afterwards to list what changed. The functions share no state beyond the folder itself, and a
 * folder that cannot be read looks empty.
 */
#include "log_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "win32.h"

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAdapters[] = {"Sensor", "Engine", "Storage"};
constexpr size_t kStampDigits = 14;  // yyyymmddhhmmss
constexpr char kLogExtension[] = ".txt";

// The time part of the names the adapters would give their files now, with the
// milliseconds left of this second. The same clock the adapters read.
std::string CurrentStamp(unsigned* millisecondsLeft) {
    // Date and time come from one call, so the stamp and the milliseconds left belong to the same
    // second.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u%02u%02u%02u", unsigned{now.wYear},
                  unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wHour},
                  unsigned{now.wMinute}, unsigned{now.wSecond});
    *millisecondsLeft = 1000u - std::min<unsigned>(now.wMilliseconds, 999u);
    return stamp;
}

}  // namespace

std::string AdapterOfLogName(const std::string& name) {
    for (const char* adapter : kAdapters) {
        const std::string prefix = std::string(adapter) + "_";
        // The length is tested first, which keeps the later compare positions inside the name. For
        // Sensor it is 7 + 14 + 4 = 25 characters; the -1 drops the closing zero of the extension.
        if (name.size() != prefix.size() + kStampDigits + sizeof kLogExtension - 1 ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(prefix.size() + kStampDigits, std::string::npos, kLogExtension) != 0) {
            continue;
        }
        const bool digits =
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                        name.begin() + static_cast<std::ptrdiff_t>(prefix.size() + kStampDigits),
                        [](char c) { return c >= '0' && c <= '9'; });
        // No two adapters share a prefix, so a name that fits one but has a non-digit in its stamp
        // needs no further search.
        return digits ? adapter : std::string();
    }
    return std::string();
}

bool WaitForFreshLogNames(const std::string& folder) {
    // Two seconds taken by earlier commands are the most a well-kept folder holds.
    constexpr int kSecondsToTry = 4;
    for (int attempt = 0; attempt < kSecondsToTry; ++attempt) {
        unsigned millisecondsLeft = 0;
        const std::string stamp = CurrentStamp(&millisecondsLeft);
        bool taken = false;
        for (const char* adapter : kAdapters) {
            std::error_code ignored;
            const fs::path file =
                fs::path(folder) / (std::string(adapter) + "_" + stamp + kLogExtension);
            // One taken name is enough to make the second unusable for all three adapters. A
            // failed lookup counts as not taken, so a missing folder does not cause a wait.
            taken = taken || fs::exists(file, ignored);
        }
        if (!taken) {
            return true;
        }
        // Sleeps just past the start of the next second, where the stamp changes: at 300 ms into a
        // second that is 700 + 5 = 705 ms. Four tries therefore sleep about four seconds at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(millisecondsLeft + 5));
    }
    return false;
}

LogSnapshot TakeLogSnapshot(const std::string& folder) {
    LogSnapshot snapshot;
    std::error_code error;
    // The error-code overloads keep a folder problem from throwing; the scan then ends with what
    // it has gathered.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        const uintmax_t size = it->file_size(sizeError);
        // An entry whose size cannot be read, such as one removed during the scan, is left out.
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
        // Any change of size counts, and an unchanged size does not, even if the content was
        // rewritten. The map's order makes the result sorted by name.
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
            // The map runs in ascending order, so each later match replaces the earlier one and
            // the newest name is left at the end.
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
                // Holding at most count lines keeps memory small for a long log. With a count of 0
                // each line is dropped again at once.
                if (last.size() > count) {
                    last.pop_front();
                }
            }
            tail.lines.assign(last.begin(), last.end());
        }
        // An adapter without a file still gets an entry, with an empty path, so the result has one
        // per adapter in the order of kAdapters.
        tails.push_back(std::move(tail));
    }
    return tails;
}

}  // namespace wbiohost
