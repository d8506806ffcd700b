// Reads what one adapter wrote to its log files since a point in time. A line
// reaches the file of every unit attached at the time, so it may appear in
// several files; the reader looks at the text appended to all files of the
// adapter.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The log folder of this test process: $PROGRAMDATA/Velmora/WBDI.
std::string LogFolder();

// Creates a fresh $PROGRAMDATA for this process with its log folder, as an
// installer would, and returns the root (removed by RemoveProgramData).
std::string MakeProgramData(const char* tag);
void RemoveProgramData(const std::string& root);

class AdapterLogReader {
  public:
    // `prefix` names the adapter's files: "Sensor_", "Engine_" or "Storage_".
    explicit AdapterLogReader(std::string prefix);
    // Remembers how far each log file of the adapter reaches now.
    void Mark();
    // Lines appended since construction (or the last Mark), file by file.
    std::vector<std::string> NewLines() const;
    // True when a new line of `function` carries exactly `message`.
    bool Has(const std::string& function, const std::string& message) const;
    // True when any new line contains `text`.
    bool Contains(const std::string& text) const;
    // The messages of `function`'s new lines, in order.
    std::vector<std::string> Messages(const std::string& function) const;

  private:
    std::string m_prefix;
    std::map<std::string, size_t> m_sizes;
};

}  // namespace testsupport
