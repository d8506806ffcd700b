// Reads what the engine wrote to its log files since a point in time. Every
// Attach in the process adds one more file sink, so a line may appear in several
// files; the reader looks at the text appended to all of them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace enginetest {

// The log folder of this test process: $PROGRAMDATA/Velmora/WBDI.
std::string LogFolder();

class LogReader {
  public:
    // Remembers how far each engine log file reaches now.
    LogReader();
    // Lines appended since construction (or the last Mark) to any engine log file.
    std::vector<std::string> NewLines() const;
    void Mark();

    // True when a new line of `function` carries exactly `message`.
    bool Has(const std::string& function, const std::string& message) const;
    // True when any new line contains `text`.
    bool Contains(const std::string& text) const;
    // The messages of `function`'s new lines, in order (from one file).
    std::vector<std::string> Messages(const std::string& function) const;

  private:
    std::map<std::string, size_t> m_sizes;
};

}  // namespace enginetest
