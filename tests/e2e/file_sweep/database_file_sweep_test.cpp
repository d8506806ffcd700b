// Every file call of every flow that touches the template database, failed in
// turn with each error class, through the loaded libraries, on chips with and
// without host UUIDs: the slot reports the failure with its own code, the old
// file survives byte for byte (or, where the flow cannot fail any more, the new
// one is whole), no temporary file is left, a finger whose enrollment was
// reported failed or whose deletion was reported done does not identify, and
// the next open leaves file and chip in step.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <tuple>

#include "database_consistency.h"
#include "database_flows.h"
#include "file_call_expectation.h"
#include "finger_outcomes.h"
#include "folder_flush_fault.h"
#include "sweep_adapters.h"

namespace filesweep {
namespace {

struct CleanRun {
    HRESULT result = E_UNEXPECTED;
    std::optional<Bytes> file;
    std::array<ULONG, std::size(kFileCalls)> calls{};
    unsigned folderFlushes = 0;
};

// A flow on a chip whose table carries host UUIDs, or not.
using SweepCase = std::tuple<DatabaseFlow, bool>;

class DatabaseFileSweep : public ::testing::TestWithParam<SweepCase> {
  protected:
    const DatabaseFlow& Flow() const { return std::get<0>(GetParam()); }
    // The bench of the case: the usual chip with host UUIDs, or one without.
    Bench NewBench() const {
        if (std::get<1>(GetParam())) {
            return Bench(SweepAdapters());
        }
        qorsim::SimConfig plain = Bench::ChipConfig();
        plain.hostUuidFlag = false;
        return Bench(SweepAdapters(), std::make_unique<qorsim::SimulatedSensor>(plain));
    }

    void TearDown() override {
        WinplatClearFileFaults();
        DisarmFolderFlushFault();
    }

    // The flow without a fault, counting its file calls in the database folder.
    CleanRun RunClean() {
        const DatabaseFlow& flow = Flow();
        CleanRun clean;
        Bench bench = NewBench();
        EXPECT_TRUE(flow.prepare(bench));
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(bench.Folder().c_str());
        ArmFolderFlushFault(bench.Folder(), 0, 0);
        clean.result = flow.run(bench);
        EXPECT_TRUE(FingersAsReported(flow, clean.result, bench));
        for (size_t k = 0; k < std::size(kFileCalls); ++k) {
            clean.calls[k] = WinplatFileCallCount(kFileCalls[k]);
        }
        clean.folderFlushes = FolderFlushCount();
        WinplatClearFileFaults();
        DisarmFolderFlushFault();
        clean.file = FileBytes(bench.File());
        EXPECT_TRUE(bench.StrayFiles().empty());
        ExpectInStepAfterReopen(bench);
        return clean;
    }

    // After a restart's unit creation (its open reconciles, or, where the run
    // left no file, the database is made anew), every template of this host
    // has its record and no record stands for a template the chip no longer
    // holds.
    static void ExpectInStepAfterReopen(Bench& bench) {
        if (!bench.Reattach()) {
            return;
        }
        EXPECT_TRUE(FileBytes(bench.File()).has_value());
        EXPECT_TRUE(testsupport::DatabaseConsistent(bench.File(), bench.Sim()));
    }
};

TEST_P(DatabaseFileSweep, EveryFailingFileCallIsReportedAndKeepsTheFile) {
    const DatabaseFlow& flow = Flow();
    const CleanRun clean = RunClean();
    ASSERT_EQ(clean.result, S_OK);
    ASSERT_FALSE(HasFailure()) << "the flow fails without a fault";

    unsigned runs = 0;
    ULONG occurrences = 0;
    for (size_t k = 0; k < std::size(kFileCalls); ++k) {
        const WINPLAT_FILE_CALL kind = kFileCalls[k];
        occurrences += clean.calls[k];
        for (ULONG nth = 1; nth <= clean.calls[k]; ++nth) {
            const Expectation expected = ExpectedOnFailure(flow, kind, nth, clean.result);
            for (const ErrorClass& error : ErrorClasses()) {
                SCOPED_TRACE(::testing::Message()
                             << flow.name << ": " << CallName(kind) << " #" << nth << " fails with "
                             << error.name << " (" << error.win32 << ")");
                Bench bench = NewBench();
                ASSERT_TRUE(flow.prepare(bench));
                const std::vector<qorsim::TemplateSlot> chipBefore = bench.Sim().Templates();
                const std::optional<Bytes> before = FileBytes(bench.File());
                WinplatClearFileFaults();
                WinplatSetFileFaultScope(bench.Folder().c_str());
                FailFileCall(kind, nth, error.win32);
                const HRESULT hr = flow.run(bench);
                // The armed call was made, so the fault did fire.
                EXPECT_GE(WinplatFileCallCount(kind), nth);
                WinplatClearFileFaults();
                ++runs;

                EXPECT_EQ(static_cast<uint32_t>(hr), static_cast<uint32_t>(expected.result));
                EXPECT_EQ(FileBytes(bench.File()), expected.flowDone ? clean.file : before);
                EXPECT_TRUE(bench.StrayFiles().empty())
                    << ::testing::PrintToString(bench.StrayFiles());
                if (!flow.use.reads && flow.use.saves && !expected.flowDone) {
                    // Creating: this host's templates go only once the file is there.
                    EXPECT_EQ(bench.Sim().Templates(), chipBefore);
                }
                // Before the reopen, whose reconciliation would hide a template
                // that the run left without a record.
                EXPECT_TRUE(FingersAsReported(flow, hr, bench));
                ExpectInStepAfterReopen(bench);
                if (HasFailure()) {
                    return;  // one broken run says enough; the rest would repeat it
                }
            }
        }
    }

    // The folder flush after the rename: the new file is in place and whole,
    // so the save has succeeded and says so.
    unsigned flushRuns = 0;
    for (unsigned nth = 1; nth <= clean.folderFlushes; ++nth) {
        for (const ErrorClass& error : ErrorClasses()) {
            SCOPED_TRACE(::testing::Message()
                         << flow.name << ": folder flush #" << nth << " fails with " << error.name);
            Bench bench = NewBench();
            ASSERT_TRUE(flow.prepare(bench));
            ArmFolderFlushFault(bench.Folder(), nth, error.posix);
            const HRESULT hr = flow.run(bench);
            EXPECT_GE(FolderFlushCount(), nth);
            DisarmFolderFlushFault();
            ++flushRuns;
            EXPECT_EQ(hr, clean.result);
            EXPECT_EQ(FileBytes(bench.File()), clean.file);
            EXPECT_TRUE(bench.StrayFiles().empty());
            EXPECT_TRUE(FingersAsReported(flow, hr, bench));
            ExpectInStepAfterReopen(bench);
            if (HasFailure()) {
                return;
            }
        }
    }

    const size_t classes = ErrorClasses().size();
    std::printf(
        "file sweep %s%s: %lu file calls x %zu errors = %u runs; %u folder flushes x %zu "
        "errors = %u runs\n",
        flow.name, std::get<1>(GetParam()) ? " (host UUIDs)" : " (plain)",
        static_cast<unsigned long>(occurrences), classes, runs, clean.folderFlushes, classes,
        flushRuns);
    RecordProperty("file_call_runs", static_cast<int>(runs));
    RecordProperty("folder_flush_runs", static_cast<int>(flushRuns));
    // A flow that touches the file makes at least one file call.
    EXPECT_GT(occurrences, 0u);
}

INSTANTIATE_TEST_SUITE_P(Flows, DatabaseFileSweep,
                         ::testing::Combine(::testing::ValuesIn(DatabaseFlows()),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "HostUuids" : "Plain");
                         });

}  // namespace
}  // namespace filesweep
