/*
 * Builds shell command lines around the program under test, runs them and hands back exit status,
 * stdout and stderr for the tests to check. The fixture's runners all end in RunShell, which reads
 * stdout through a pipe and stderr through a temporary file. SetUp must have made the folder in
 * m_state before a runner that passes it as the state folder is used; TearDown deletes it.
 */
#include "wbiohost_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace wbiohost_test {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A final newline adds no empty last line, but blank lines inside count: "a\n\nb\n" gives "a", "",
// "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Nothing is special within single quotes except the quote itself, so each one closes the word,
// adds an escaped quote and reopens: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

Invocation RunShell(const std::string& command) {
    Invocation run;
    std::string errors = (fs::temp_directory_path() / "qor-cli-stderr-XXXXXX").string();
    // mkstemp writes the chosen name over the X's in place, so `errors` names the real file from
    // here on.
    const int descriptor = mkstemp(errors.data());
    if (descriptor < 0) {
        ADD_FAILURE() << "cannot make a file for stderr";
        return run;
    }
    close(descriptor);
    // No terminal on stdin, wherever the tests run: a command that would ask
    // there needs --yes here, as in a script.
    // The newline ends a comment the command line may carry.
    const std::string full = "(" + command + "\n) </dev/null 2>" + Quoted(errors);
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << full;
        fs::remove(errors);
        return run;
    }
    // Read to end of file before pclose, so a command with much output never blocks on a full
    // pipe.
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    // A shell that did not exit normally gives -1, which no exit code (0 to 255) can equal.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(errors);
    fs::remove(errors);
    return run;
}

void WbiohostCommandLine::SetUp() {
    std::string folder = (fs::temp_directory_path() / "qor-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    m_state = folder;
}

void WbiohostCommandLine::TearDown() {
    std::error_code ignored;
    // A test may have taken away the folder's permissions; without them its entries could not be
    // removed.
    fs::permissions(m_state, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_state, ignored);
}

Invocation WbiohostCommandLine::Wbiohost(const std::string& arguments) const {
    return RunShell(Quoted(WBIOHOST_PROGRAM) + " --state-dir " + Quoted(m_state.string()) + " " +
                    arguments);
}

Invocation WbiohostCommandLine::WbiohostOnATerminal(const std::string& arguments,
                                                    const std::string& typed) const {
    const std::string command =
        Quoted(WBIOHOST_PROGRAM) + " --state-dir " + Quoted(m_state.string()) + " " + arguments;
    // The command is quoted again because script takes it as a single word; -e passes on its exit
    // status.
    return RunShell("printf '%s\\n' " + Quoted(typed) + " | script -qec " + Quoted(command) +
                    " /dev/null");
}

Invocation WbiohostCommandLine::WbiohostWithout(const std::string& prefix,
                                                const std::string& arguments) {
    return RunShell(prefix + " " + Quoted(WBIOHOST_PROGRAM) + " " + arguments);
}

std::vector<nlohmann::json> JsonLines(const Invocation& run) {
    std::vector<nlohmann::json> objects;
    for (const std::string& line : Lines(run.out)) {
        // With exceptions off, bad JSON yields a discarded value, which fails the check below
        // instead of throwing.
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(object.is_object()) << "not a JSON object: " << line;
        objects.push_back(object);
    }
    return objects;
}

nlohmann::json SidObject(const std::string& sid) {
    return {{"type", "sid"}, {"value", sid}};
}

void WbiohostCommandLine::CreateDevice() const {
    const Invocation created =
        Wbiohost(std::string("device create --slots 10 --enroll-count 4 --host-uuid-flag "
                             "--host-uuid ") +
                 kThisHost);
    ASSERT_EQ(created.status, 0) << created.out << created.err;
}

}  // namespace wbiohost_test
