// What `--debug` shows on stderr. The adapters write their diagnostics to
// their log files (they add no debugger sink of their own), so the session
// follows the log folder and copies every line the adapters write to stderr as
// it comes; anything that does reach the platform's debugger output
// (OutputDebugStringA) goes to stderr as well.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace wbiohost {

class DebugOutput {
  public:
    // Starts following `logFolder` (the lines already there are not repeated).
    explicit DebugOutput(std::string logFolder);
    // Copies what is left, then stops.
    ~DebugOutput();
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;

  private:
    void Follow();
    void CopyNewBytes();

    std::string m_folder;
    std::map<std::string, uintmax_t> m_offsets;  // bytes of each file already copied
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace wbiohost
