// The adapters' log files in a session's log folder: which ones a command
// wrote, and the newest lines of each adapter's newest file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wbiohost {

// File name -> size, of the files in `folder` when it was taken.
using LogSnapshot = std::map<std::string, uintmax_t>;

// "Sensor", "Engine" or "Storage" for a name the adapters give their log files,
// "<adapter>_<yyyymmddhhmmss>.txt"; empty for any other name.
std::string AdapterOfLogName(const std::string& name);
inline bool IsAdapterLogName(const std::string& name) {
    return !AdapterOfLogName(name).empty();
}

// The adapters name a log file by the local time to the second and never open
// one that exists (their lines then go nowhere). Waits, for at most a few
// seconds, until none of the three adapters' names for the current second is
// taken in `folder`, so that an Attach now writes files of its own; false when
// they stay taken (files named after times to come, a clock set back).
bool WaitForFreshLogNames(const std::string& folder);

LogSnapshot TakeLogSnapshot(const std::string& folder);

// Paths of the files that are new or grew since `before`, sorted.
std::vector<std::string> LogFilesWritten(const std::string& folder, const LogSnapshot& before);

struct AdapterLogTail {
    std::string adapter;  // "Sensor", "Engine", "Storage"
    std::string path;     // empty when the adapter has no log file yet
    std::vector<std::string> lines;
};

// For each adapter, its newest log file (by name, which carries the time) and
// at most `count` of its last lines.
std::vector<AdapterLogTail> NewestLogLines(const std::string& folder, size_t count);

}  // namespace wbiohost
