// wbiohost run as a process, as a person or a script runs it: each test has a
// state folder of its own, and the commands of a test share the chip and the
// database only through the files in it.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace wbiohost_test {

struct Invocation {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::filesystem::path& path);
std::vector<std::string> Lines(const std::string& text);
// `text` as one word for the shell, whatever it holds.
std::string Quoted(const std::string& text);

// Runs `command` through the shell; its stderr is kept apart. Thread-safe.
Invocation RunShell(const std::string& command);

// Each line of stdout as a JSON object.
std::vector<nlohmann::json> JsonLines(const Invocation& run);

// An account SID as --json prints an identity.
nlohmann::json SidObject(const std::string& sid);

class WbiohostCommandLine : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `wbiohost --state-dir <state> <arguments>`; arguments are shell words.
    Invocation Wbiohost(const std::string& arguments) const;
    // The same on a terminal of its own (a pseudo-terminal), `typed` written to
    // it; stdout then holds everything the command wrote, stderr too.
    Invocation WbiohostOnATerminal(const std::string& arguments, const std::string& typed) const;
    // Runs `<prefix> wbiohost <arguments>`, the prefix being shell words that
    // come first (an `env` with variables, say).
    static Invocation WbiohostWithout(const std::string& prefix, const std::string& arguments);

    // A chip of 10 slots, 4 captures per enrollment, entries carrying kThisHost.
    void CreateDevice() const;

    std::filesystem::path m_state;
};

inline constexpr char kAlice[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
inline constexpr char kBob[] = "S-1-5-21-1004336348-1177238915-682003330-1002";
inline constexpr char kDave[] = "S-1-5-21-77-88-99-2001";
inline constexpr char kThisHost[] = "11111111-2222-3333-4444-555555555555";
inline constexpr char kOtherHost[] = "0a7e1234-5678-9abc-def0-0123456789ab";

}  // namespace wbiohost_test
