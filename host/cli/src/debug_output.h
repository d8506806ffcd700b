// What `--debug` shows on stderr. The adapters write their diagnostics to
// their log files (they add no debugger sink of their own), so the session
// follows the log files its adapters create and copies every line written to
// them to stderr as it comes; anything that does reach the platform's debugger
// output (OutputDebugStringA) goes to stderr as well. Files that were there
// before, or that are no adapter's, are not followed: their lines are not this
// command's.
#pragma once

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace wbiohost {

class DebugOutput {
  public:
    // Starts following the adapter log files created in `logFolder` from now on.
    explicit DebugOutput(std::string logFolder);
    // Copies what is left, then stops.
    ~DebugOutput();
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;

  private:
    void Follow();
    void CopyNewBytes();

    std::string m_folder;
    std::set<std::string> m_earlier;             // the files there at the start
    std::map<std::string, uintmax_t> m_offsets;  // bytes of each file already copied
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace wbiohost
