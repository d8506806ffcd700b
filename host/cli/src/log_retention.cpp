/*
 * Removes old adapter logs and tells whether a log folder lies inside the state folder. Pruning
 * first groups the regular files by adapter, then sorts each group and deletes beyond the limit,
 * so a busy adapter cannot push out another's files. The functions do not call each other: the
 * caller has to ask LogsKeptInStateFolder before pruning.
 */
#include "log_retention.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "log_files.h"

namespace wbiohost {

namespace fs = std::filesystem;

PrunedLogs KeepNewestAdapterLogs(const std::string& folder, unsigned keep,
                                 const std::set<std::string>& spared) {
    PrunedLogs pruned;
    std::map<std::string, std::vector<std::string>> byAdapter;  // adapter -> names
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string adapter = AdapterOfLogName(name);
        std::error_code statusError;
        // A link or a folder of such a name is not a file the adapters wrote.
        if (!adapter.empty() && it->symlink_status(statusError).type() == fs::file_type::regular) {
            byAdapter[adapter].push_back(name);
        }
    }
    // An incomplete listing could make an old file look like one of the newest, so nothing is
    // removed after a scan error.
    if (error) {
        pruned.failures.push_back(folder + ": " + error.message());
        return pruned;
    }
    keep = std::max(keep, 1u);
    for (auto& [adapter, names] : byAdapter) {
        // Newest first: the name carries the time, yyyymmddhhmmss.
        std::sort(names.rbegin(), names.rend());
        // With keep 2 and five names, indexes 2 to 4 go. A spared name among them stays in
        // addition to the two kept.
        for (size_t n = keep; n < names.size(); ++n) {
            if (spared.count(names[n]) != 0) {
                continue;
            }
            const fs::path file = fs::path(folder) / names[n];
            std::error_code removeError;
            // A file that is already gone gives false without an error, and counts neither as
            // removed nor as a failure.
            if (fs::remove(file, removeError)) {
                ++pruned.removed;
            } else if (removeError) {
                pruned.failures.push_back(file.string() + ": " + removeError.message());
            }
        }
    }
    return pruned;
}

bool LogsKeptInStateFolder(const SessionPaths& paths) {
    // Compares the paths as text, without resolving links. Logs in /s/logs against state /s give
    // "logs", which is inside; /var/log gives "../var/log", which is not. Equal paths give "." and
    // count as inside, while different roots give an empty path.
    const fs::path relative =
        fs::path(paths.logFolder)
            .lexically_normal()
            .lexically_relative(fs::path(paths.stateFolder).lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace wbiohost
