// The soak over the Windows DLLs beside this program (under Wine or on
// Windows): the same year as bench_soak's, without the benchmark library,
// which the cross-build does not have. The adapters log into the system's
// common application data folder; its log folder is created here as the
// driver package's installation does.
//
//   soak_year.exe [--cycles=N] [--reload_every=N] [--out=PREFIX]
//
// writes PREFIX.txt and PREFIX.svg (default: soak_year in the current folder)
// and exits 0 when every cycle ran, 1 when one failed, 2 on a bad argument.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "soak_year.h"
#include "system_folders.h"

namespace {

namespace fs = std::filesystem;

bool ReadCount(const char* text, unsigned* value) {
    char* end = nullptr;
    const unsigned long read = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || read > 1000000) {
        return false;
    }
    *value = static_cast<unsigned>(read);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    soak::YearPlan plan;
    plan.cycles = 500;
    std::string out = "soak_year";
    for (int i = 1; i < argc; ++i) {
        bool good = true;
        if (std::strncmp(argv[i], "--cycles=", 9) == 0) {
            good = ReadCount(argv[i] + 9, &plan.cycles);
        } else if (std::strncmp(argv[i], "--reload_every=", 15) == 0) {
            good = ReadCount(argv[i] + 15, &plan.reloadEvery);
        } else if (std::strncmp(argv[i], "--out=", 6) == 0) {
            out = argv[i] + 6;
        } else {
            good = false;
        }
        if (!good) {
            std::fprintf(stderr,
                         "usage: soak_year [--cycles=N] [--reload_every=N] [--out=PREFIX]\n");
            return 2;
        }
    }

    const std::string programData = wbiohost::CommonAppData();
    const std::string scratch = wbiohost::MakeTemporaryFolder("qor-soak-");
    if (programData.empty() || scratch.empty()) {
        std::fprintf(stderr, "no common application data folder or temporary folder\n");
        return 1;
    }
    std::error_code error;
    const fs::path logFolder = fs::path(programData) / "Velmora" / "WBDI";
    fs::create_directories(logFolder, error);
    plan.libraryFolder = wbiohost::ExecutableFolder();
    plan.databasePath = (fs::path(scratch) / "unit.db").string();
    plan.logFolder = logFolder.string();

    const soak::YearReport report = soak::RunYear(plan);
    fs::remove_all(scratch, error);
    const bool flat = soak::ReportYear(report, out, std::cout);
    std::cout << "cycles: " << plan.cycles << ", reloads: " << report.reloads
              << (flat ? ", every figure flat or bounded\n" : ", not every figure flat\n");
    if (!report.failure.empty()) {
        std::cout << "FAILED: " << report.failure << "\n";
        return 1;
    }
    return 0;
}
