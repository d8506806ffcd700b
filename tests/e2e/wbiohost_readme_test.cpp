// The README's "Try it" session, run as written: every line of output it shows
// is what the commands print ("..." standing for lines left out), and it runs
// the binary that the README's main job builds.

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "wbiohost_process.h"

namespace {

namespace fs = std::filesystem;
using namespace wbiohost_test;

// "..." alone on a line, indented or not, stands for lines left out.
bool IsGap(const std::string& line) {
    return line.find_first_not_of(' ') != std::string::npos &&
           line.substr(line.find_first_not_of(' ')) == "...";
}

struct ShownCommand {
    std::string line;                // after "$ "
    std::vector<std::string> shown;  // the output the README shows for it
};

// The first console block after the "## Try it" heading.
std::vector<ShownCommand> TryItSession(const std::string& readme, std::string* binary) {
    std::vector<ShownCommand> session;
    const size_t heading = readme.find("\n## Try it\n");
    const size_t start = readme.find("```console\n", heading);
    const size_t end = readme.find("\n```\n", start);
    if (heading == std::string::npos || start == std::string::npos || end == std::string::npos) {
        return session;
    }
    for (const std::string& line : Lines(readme.substr(start + 11, end - start - 11))) {
        if (line.rfind("$ B=", 0) == 0) {
            *binary = line.substr(4, line.find(' ', 4) - 4);
        } else if (line.rfind("$ ", 0) == 0) {
            session.push_back({line.substr(2), {}});
        } else if (!session.empty()) {
            session.back().shown.push_back(line);
        }
    }
    return session;
}

// A shown line as a pattern: "..." within it stands for anything, a log file's
// time for any time, and the README's home for the test's.
std::regex ShownPattern(const std::string& line, const std::string& home) {
    std::string pattern;
    for (size_t i = 0; i < line.size();) {
        if (line.compare(i, 3, "...") == 0) {
            pattern += ".*";
            i += 3;
        } else if (line.compare(i, 8, "/home/me") == 0) {
            pattern += std::regex_replace(home, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
            i += 8;
        } else {
            const char c = line[i++];
            pattern += std::string(R"(.^$|()[]{}*+?\)").find(c) != std::string::npos
                           ? std::string("\\") + c
                           : std::string(1, c);
        }
    }
    return std::regex(std::regex_replace(pattern, std::regex("_[0-9]{14}"), "_[0-9]{14}"));
}

// Whether `actual` shows `shown` in order, "..." lines standing for any lines
// and the lines between them following one another.
bool Shows(const std::vector<std::string>& actual, const std::vector<std::string>& shown,
           const std::string& home) {
    size_t at = 0;
    bool gap = false;
    for (size_t k = 0; k < shown.size();) {
        if (IsGap(shown[k])) {
            gap = true;
            ++k;
            continue;
        }
        // The run of lines up to the next "..." matches at `at`, or anywhere later after a gap.
        size_t run = k;
        while (run < shown.size() && !IsGap(shown[run])) {
            ++run;
        }
        bool found = false;
        for (size_t from = at; !found && from + (run - k) <= actual.size(); ++from) {
            found = true;
            for (size_t n = k; found && n < run; ++n) {
                found = std::regex_match(actual[from + n - k], ShownPattern(shown[n], home));
            }
            if (found) {
                at = from + (run - k);
            } else if (!gap) {
                break;
            }
        }
        if (!found) {
            return false;
        }
        gap = false;
        k = run;
    }
    return gap || at == actual.size();
}

TEST_F(WbiohostCommandLine, TheReadmesTryItSessionIsWhatTheCommandsPrint) {
    const std::string readme = ReadFile(fs::path(QOR_SOURCE_DIR) / "README.md");
    std::string binary;
    const std::vector<ShownCommand> session = TryItSession(readme, &binary);
    ASSERT_GE(session.size(), 5u) << "no Try it session in the README";
    // The main job's command line builds and runs that binary.
    EXPECT_NE(readme.find("cmake --build --preset demo && " + binary + " demo"), std::string::npos)
        << binary;

    const fs::path home = m_state / "home";
    fs::create_directories(home);
    for (const ShownCommand& command : session) {
        SCOPED_TRACE(command.line);
        // Each command in a second of its own, as they ran for the README: a
        // command in the same second as the one before gets no log files.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::this_thread::sleep_for(std::chrono::seconds(1) -
                                    (now - std::chrono::floor<std::chrono::seconds>(now)));
        const Invocation run =
            RunShell("cd " + Quoted(m_state.string()) +
                     " && unset XDG_DATA_HOME && export HOME=" + Quoted(home.string()) +
                     " && B=" + Quoted(WBIOHOST_PROGRAM) + " && " + command.line);
        EXPECT_TRUE(Shows(Lines(run.out), command.shown, home.string())) << "printed:\n"
                                                                         << run.out << run.err;
    }
}

}  // namespace
