#include "demo_story.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "demo_cast.h"
#include "demo_steps.h"
#include "demo_unit.h"
#include "host/loaded_adapters.h"
#include "reporter.h"
#include "result_names.h"
#include "system_folders.h"

namespace wbiohost {

namespace {

// A folder of the story's own for the device and the database, removed at the end.
struct TemporaryFolder {
    std::string path;
    // The path may come out empty when no folder could be made; RunDemo checks for that, and the
    // destructor then removes nothing.
    TemporaryFolder() : path(MakeTemporaryFolder("wbiohost-demo-")) {}
    ~TemporaryFolder() {
        // With an error_code a failed removal is reported in `ignored` instead of by an exception,
        // which would end the process if it left a destructor.
        std::error_code ignored;
        if (!path.empty()) {
            std::filesystem::remove_all(path, ignored);
        }
    }
    // A copy would remove the folder while the other object still relied on it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

// The package's configuration, with the database in the story's folder.
qorservice::UnitConfiguration DemoConfiguration(const std::string& folder) {
    const std::string path = folder + "/templates.db";
    return qorservice::PackageConfiguration(std::wstring(path.begin(), path.end()));
}

}  // namespace

bool DemoReport::AsExpected() const {
    // The test for empty steps matters: without it a report that ran nothing would pass, as 0 of
    // 0.
    return setupError.empty() && !steps.empty() && StepsAsExpected() == steps.size();
}

size_t DemoReport::StepsAsExpected() const {
    return static_cast<size_t>(
        std::count_if(steps.begin(), steps.end(), [](const DemoStep& s) { return s.asExpected; }));
}

DemoReport RunDemo(const DemoOptions& options) {
    DemoReport report;
    qorhost::LoadedAdapters adapters;
    if (const qorhost::LoadError error =
            qorhost::LoadAdapters(qorhost::DefaultAdapterPaths(options.libraryFolder), &adapters);
        error) {
        report.setupError = error.message;
        return report;
    }
    const TemporaryFolder folder;
    if (folder.path.empty()) {
        report.setupError = "cannot create a temporary folder for the device and the database";
        return report;
    }
    const std::string deviceFile = folder.path + "/device.state";
    demo::DemoUnit unit(adapters.Tables(), deviceFile, DemoConfiguration(folder.path));
    demo::Story story(unit, deviceFile);
    report.steps.push_back(story.CreateDevice(demo::DemoChip(), &report.chip));
    if (!report.steps.back().asExpected) {
        return report;  // nothing else can run without the unit
    }
    // Each step is a client's operations over the session the unit's build opened.
    const auto next = [&](DemoStep (demo::Story::*step)()) {
        report.steps.push_back((story.*step)());
    };
    next(&demo::Story::BuildTheUnit);
    next(&demo::Story::EnrollAlice);
    next(&demo::Story::EnrollBobAuthenticated);
    next(&demo::Story::IdentifyAlice);
    next(&demo::Story::VerifyAlice);
    next(&demo::Story::VerifyStranger);
    next(&demo::Story::IdentifyStranger);
    next(&demo::Story::DuplicateRefused);
    next(&demo::Story::BadCaptureRetried);
    next(&demo::Story::IdentifyBobAuthenticated);
    next(&demo::Story::DeleteAlice);
    next(&demo::Story::ReopenAfterDivergence);
    next(&demo::Story::Erase);
    return report;
}

void PrintReport(const DemoReport& report, std::ostream& out) {
    out << "wbiohost demo: sensor, engine and storage adapters over a fresh simulated "
           "match-on-chip sensor\n";
    if (!report.setupError.empty()) {
        out << "setup failed: " << report.setupError << "\n";
        return;
    }
    size_t number = 0;
    for (const DemoStep& step : report.steps) {
        out << "\n" << ++number << ". " << step.title << "\n";
        for (const DemoResult& result : step.results) {
            out << "   " << result.operation << ": " << DescribeResult(result.result);
            if (!result.detail.empty()) {
                out << "  " << result.detail;
            }
            out << "\n";
        }
        // The seeded templates were put on the chip by the first step, so they are listed under
        // it.
        if (number == 1) {
            for (const std::string& line : report.chip) {
                out << "   chip " << line << "\n";
            }
        }
        out << "   => " << (step.asExpected ? "" : "UNEXPECTED: ") << step.verdict << "\n";
    }
    out << "\n"
        << report.StepsAsExpected() << " of " << report.steps.size() << " steps ran as expected.\n";
}

void PrintReportJson(const DemoReport& report, Reporter& reporter) {
    if (!report.setupError.empty()) {
        reporter.Error("demo setup failed: " + report.setupError);
        return;
    }
    for (const DemoStep& step : report.steps) {
        for (const DemoResult& result : step.results) {
            reporter.Result("demo", result.operation, result.result,
                            {{"step", step.title}, {"detail", result.detail}});
        }
        // Follows the step's operations, so a reader of the output meets the results before their
        // verdict. The repeated "step" field ties the entries together.
        reporter.Item(
            "demo step", step.title,
            {{"step", step.title}, {"as expected", step.asExpected}, {"verdict", step.verdict}});
    }
    reporter.Item("demo summary", "",
                  {{"steps", report.steps.size()}, {"as expected", report.StepsAsExpected()}});
}

}  // namespace wbiohost
