// log and demo: the adapters' newest log lines, and the demo story.
#include <filesystem>
#include <iostream>

#include "command_support.h"
#include "commands.h"
#include "debug_output.h"
#include "demo_story.h"
#include "log_files.h"
#include "log_retention.h"
#include "program_paths.h"
#include "state_settings.h"
#include "system_folders.h"

namespace wbiohost {

namespace {

// log --keep N: the setting saved, and the files beyond it removed at once.
int SetLogKeep(const SessionPaths& paths, unsigned keep, Reporter& reporter) {
    StateSettings settings;
    std::string error;
    if (!LoadStateSettings(paths.stateFolder, &settings, &error)) {
        reporter.Note("Replacing the settings: " + error);
        settings = StateSettings();
    }
    settings.logKeep = keep;
    if (!SaveStateSettings(paths.stateFolder, settings, &error)) {
        reporter.Error(error);
        return kExitError;
    }
    const bool ours = LogsKeptInStateFolder(paths);
    const size_t removed = KeepNewestLogs(paths, {}, reporter);
    reporter.Item("log retention",
                  "Log retention: the newest " + std::to_string(keep) +
                      " log files of each adapter are kept in " + paths.logFolder +
                      (ours ? " (" + std::to_string(removed) + " older removed now)"
                            : " (a folder other programs share: wbiohost removes nothing there)"),
                  {{"keep", keep},
                   {"folder", paths.logFolder},
                   {"removed", removed},
                   {"settings", SettingsFileOf(paths.stateFolder)}});
    return kExitSuccess;
}

}  // namespace

int RunLog(const CommandOptions& options, Reporter& reporter) {
    ClaimedState claimed;
    std::string error;
    if (!ClaimState(options, reporter, &claimed, &error)) {
        reporter.Error(error);
        return kExitError;
    }
    const SessionPaths& paths = claimed.paths;
    if (options.logKeep) {
        return SetLogKeep(paths, *options.logKeep, reporter);
    }
    for (const AdapterLogTail& tail : NewestLogLines(paths.logFolder, options.logLines)) {
        if (tail.path.empty()) {
            reporter.Item("log", tail.adapter + ": no log file yet in " + paths.logFolder,
                          {{"adapter", tail.adapter}, {"file", ""}, {"lines", tail.lines}});
            continue;
        }
        std::string text = tail.adapter + ": " + tail.path;
        for (const std::string& line : tail.lines) {
            text += "\n  " + line;
        }
        reporter.Item("log", text,
                      {{"adapter", tail.adapter}, {"file", tail.path}, {"lines", tail.lines}});
    }
    return kExitSuccess;
}

int RunDemoCommand(const CommandOptions& options, Reporter& reporter) {
    // The demo runs over a device of its own: its logs go to a temporary folder
    // of their own too, removed at the end unless --keep-logs, and the user's
    // state folder is neither needed nor touched.
    const std::string folder = MakeTemporaryFolder("wbiohost-demo-logs-");
    std::string error = "cannot create a temporary folder for the demo's logs";
    const SessionPaths paths = PathsOf(folder);
    if (folder.empty() || !PrepareSession(paths, &error)) {
        reporter.Error(error);
        return kExitError;
    }
    const LogSnapshot before = TakeLogSnapshot(paths.logFolder);
    std::unique_ptr<DebugOutput> debug;
    if (options.debug) {
        debug = std::make_unique<DebugOutput>(paths.logFolder);
    }
    DemoOptions demo;
    demo.libraryFolder =
        options.libraryFolder.empty() ? AdapterLibraryFolder() : options.libraryFolder;
    const DemoReport report = RunDemo(demo);
    debug.reset();  // the libraries are unloaded: every line is in
    if (reporter.Json()) {
        PrintReportJson(report, reporter);
    } else {
        PrintReport(report, std::cout);
    }
    if (options.keepLogs) {
        reporter.Logs(LogFilesWritten(paths.logFolder, before));
        reporter.Note("The demo's log files are kept in " + paths.logFolder);
    } else {
        std::error_code failure;
        std::filesystem::remove_all(folder, failure);
        reporter.Note(failure ? "The demo's temporary log folder " + folder +
                                    " could not be removed: " + failure.message()
                              : std::string("The demo's log files were removed with their "
                                            "temporary folder; --keep-logs keeps them"));
    }
    return report.AsExpected() ? kExitSuccess : kExitError;
}

}  // namespace wbiohost
