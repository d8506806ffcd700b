// Reads the adapter's diagnostic log back from its files. Each Attach writes
// to a file until its Detach, and a line reaches the file of every unit
// attached at the time; a reader returns the lines written after it was
// created, each once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Points the common application data folder at a fresh temporary folder with
// "Velmora/WBDI" inside; call once before any Attach.
void PrepareLogFolder();
void RemoveLogFolder();
// The folder the adapter writes its files into.
std::string LogFolder();
// The sensor log files, oldest first.
std::vector<std::string> SensorLogFiles();

struct LogLine {
    std::string function;
    int line = 0;
    std::string message;
};

class SensorLogReader {
  public:
    SensorLogReader();  // marks the current end of the log
    std::vector<LogLine> Lines() const;
    // The messages logged under `function`, in order.
    std::vector<std::string> Messages(const std::string& function) const;

  private:
    std::map<std::string, uint64_t> m_sizes;  // how far each file reached
};
