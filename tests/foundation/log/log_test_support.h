// Helpers shared by the log tests: a fresh common application data folder
// with the log folder in it, byte-exact file reading, the debugger output,
// and parsing of file lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/log.h"

namespace logtest {

// Points PROGRAMDATA at a new temporary folder for each test and removes it
// afterwards. The log folder "Velmora/WBDI" is created unless a test asks
// for a bare application data folder.
class LogFolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& AppDataFolder() const { return m_appData; }
    std::filesystem::path LogFolder() const { return m_appData / "Velmora" / "WBDI"; }
    std::string LogFilePath(const char* name) const { return (LogFolder() / name).string(); }
    // Names of the regular files anywhere under the application data folder.
    std::vector<std::string> FilesUnderAppData() const;

    bool m_createLogFolder = true;

  private:
    std::filesystem::path m_appData;
    std::optional<std::string> m_savedProgramData;
};

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Splits text into lines, each keeping its line feed; a last piece without
// one is kept as it is.
std::vector<std::string> SplitLines(const std::string& text);

// A log file taken apart: whether it opens with the start line and closes
// with the end line, and the lines in between.
struct LogFileContent {
    bool hasStartLine = false;
    bool hasEndLine = false;
    std::vector<std::string> lines;
};
LogFileContent ReadLogFile(const std::string& path);

// The fields of one file line "[pid][tid][hh:mm:ss mmm][function@line] message\n".
struct FileLine {
    std::string processId;
    std::string threadId;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    std::string function;
    int sourceLine = 0;
    std::string message;
};
// Parses one line (with its line feed); nothing when the layout does not match.
std::optional<FileLine> ParseFileLine(const std::string& line);

// Collects what OutputDebugStringA is given while it lives.
class DebugOutputCapture {
  public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    const std::vector<std::string>& Texts() const { return m_texts; }

  private:
    static void Collect(void* context, const char* text);
    std::vector<std::string> m_texts;
};

// An id as the log prints it: at least five digits, zero padded.
std::string PaddedId(unsigned long id);

}  // namespace logtest
