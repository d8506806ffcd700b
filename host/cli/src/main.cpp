// wbiohost: the biometric service stand-in on the command line.
//
//   wbiohost demo [--debug]   runs the demo story over a simulated sensor
//   wbiohost help

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "demo_story.h"
#include "program_paths.h"
#include "winplat_host.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitStoryFailed = 1;
constexpr int kExitUsage = 2;

void PrintUsage(std::ostream& out) {
    out << "usage: wbiohost <command> [--debug]\n"
           "\n"
           "commands:\n"
           "  demo   run the service's story over a simulated sensor: a known finger\n"
           "         identified and verified, an unknown finger, a bad capture, an\n"
           "         authenticated identification, then a template database created, a\n"
           "         new finger enrolled, identified and deleted\n"
           "  help   show this text\n"
           "\n"
           "options:\n"
           "  --debug  send the adapters' debugger output to stderr\n"
           "\n"
           "The adapter libraries are taken from <bin>/../lib; the adapters log to\n"
           "$PROGRAMDATA/Velmora/WBDI (default /tmp/ProgramData/Velmora/WBDI).\n";
}

void DebugToStderr(void*, const char* text) {
    std::fputs(text, stderr);
}

int RunDemoCommand() {
    std::string error;
    const std::string logFolder = wbiohost::PrepareLogFolder(&error);
    if (logFolder.empty()) {
        std::cerr << "wbiohost: " << error << "\n";
        return kExitStoryFailed;
    }
    wbiohost::DemoOptions options;
    options.libraryFolder = wbiohost::AdapterLibraryFolder();
    const wbiohost::DemoReport report = wbiohost::RunDemo(options);
    wbiohost::PrintReport(report, std::cout);
    std::cout << "Adapter logs: " << logFolder << "\n";
    return report.AsExpected() ? kExitOk : kExitStoryFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> commands;
    bool debug = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") == 0) {
            debug = true;
        } else {
            commands.emplace_back(argv[i]);
        }
    }
    if (commands.size() != 1) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    if (debug) {
        WinplatSetDebugSink(&DebugToStderr, nullptr);
    }
    const std::string& command = commands.front();
    if (command == "demo") {
        return RunDemoCommand();
    }
    if (command == "help" || command == "--help" || command == "-h") {
        PrintUsage(std::cout);
        return kExitOk;
    }
    std::cerr << "wbiohost: unknown command '" << command << "'\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}
