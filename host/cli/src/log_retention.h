// The adapters open a new log file at every Attach, one per command: wbiohost
// keeps the newest of them per adapter in the state folder's log folder and
// removes the older ones. Only files of the adapters' own names are touched.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "program_paths.h"

namespace wbiohost {

struct PrunedLogs {
    size_t removed = 0;
    std::vector<std::string> failures;  // "<path>: <reason>" of each file left against the rule
};

// Keeps the newest `keep` (at least 1) regular files of each adapter in
// `folder`, by the time in their names, and removes the older ones, except
// those named in `spared` (the current command's).
PrunedLogs KeepNewestAdapterLogs(const std::string& folder, unsigned keep,
                                 const std::set<std::string>& spared);

// Whether the log folder lies in the state folder, so that its files are
// wbiohost's own. A Windows build logs into the system's common folder, which
// the biometric service's adapters share: wbiohost removes nothing there.
bool LogsKeptInStateFolder(const SessionPaths& paths);

}  // namespace wbiohost
