// An enrollment committed over a persistent simulated sensor whose state file
// cannot be saved: the chip refuses the commit as a chip whose flash write
// fails, so the engine reports the driver failure, no record is written for a
// template the chip does not hold, and chip, state file and database all stay
// as they were. A save whose folder flush fails after the rename has kept the
// template: the commit succeeds with chip, file and record in step.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "database_consistency.h"
#include "file_call_expectation.h"
#include "folder_flush_fault.h"
#include "sim/device_state.h"
#include "sweep_adapters.h"

namespace filesweep {
namespace {

constexpr WINBIO_BIOMETRIC_SUBTYPE kSubFactor = 3;
constexpr uint32_t kFinger = 33;

// A failed driver request: cancellation when the request was aborted,
// cancelled or its driver ended, a device failure otherwise.
HRESULT DriverFailure(DWORD win32) {
    return win32 == ERROR_OPERATION_ABORTED || win32 == ERROR_CANCELLED ||
                   win32 == ERROR_DRIVER_PROCESS_TERMINATED
               ? WINBIO_E_CANCELED
               : WINBIO_E_DEVICE_FAILURE;
}

// A unit over a device kept in a state file, up with a session open on the
// database its creation made, and Alice enrolled by a client; the state file
// and the database in folders of their own.
class PersistentUnit {
  public:
    PersistentUnit() : m_stateFolder("qor-state-sweep") {
        std::string error;
        if (!qorsim::CreateDeviceState(StatePath(), Bench::ChipConfig(), &error)) {
            ADD_FAILURE() << error;
            return;
        }
        std::unique_ptr<qorsim::SimulatedSensor> sim =
            qorsim::OpenPersistentSensor(StatePath(), &error);
        if (sim == nullptr) {
            ADD_FAILURE() << error;
            return;
        }
        m_bench = std::make_unique<Bench>(SweepAdapters(), std::move(sim));
        if (m_bench->Reattach()) {
            EXPECT_EQ(m_bench->Enroll(kAlice, 2, 11).result, S_OK);
        }
    }

    std::string StatePath() const { return (m_stateFolder.Path() / "device.state").string(); }
    const std::filesystem::path& StateFolder() const { return m_stateFolder.Path(); }
    std::vector<std::string> StrayStateFiles() const {
        return m_stateFolder.Others("device.state");
    }
    Bench& Unit() { return *m_bench; }

    HRESULT CommitCarol() {
        const testsupport::EnrollResult enrolled = m_bench->Enroll(kCarol, kSubFactor, kFinger);
        if (FAILED(enrolled.result)) {
            EXPECT_EQ(enrolled.stage, "EngineAdapterCommitEnrollment");
        }
        return enrolled.result;
    }

    // A restart's unit, whose open leaves the database and the chip in step.
    void ExpectInStepAfterReopen() {
        ASSERT_TRUE(m_bench->Reattach());
        EXPECT_TRUE(testsupport::DatabaseConsistent(m_bench->File(), m_bench->Sim()));
    }

    // The records of the database, as a client lists them.
    size_t Records() {
        const qorservice::RecordsOutcome listed = m_bench->Unit().ListRecords();
        EXPECT_EQ(listed.result, S_OK);
        return listed.records.size();
    }

  private:
    TempFolder m_stateFolder;
    std::unique_ptr<Bench> m_bench;
};

TEST(StateFileSweep, ACommitWhoseStateSaveFailsLeavesNoRecordAndNothingChanged) {
    std::array<ULONG, std::size(kFileCalls)> calls{};
    unsigned folderFlushes = 0;
    {
        PersistentUnit clean;
        ASSERT_FALSE(::testing::Test::HasFailure());
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(clean.StateFolder().c_str());
        ArmFolderFlushFault(clean.StateFolder(), 0, 0);
        ASSERT_EQ(clean.CommitCarol(), S_OK);
        for (size_t k = 0; k < std::size(kFileCalls); ++k) {
            calls[k] = WinplatFileCallCount(kFileCalls[k]);
        }
        folderFlushes = FolderFlushCount();
        WinplatClearFileFaults();
        DisarmFolderFlushFault();
        EXPECT_EQ(clean.Records(), 2u);
    }

    unsigned runs = 0;
    ULONG occurrences = 0;
    for (size_t k = 0; k < std::size(kFileCalls); ++k) {
        occurrences += calls[k];
        for (ULONG nth = 1; nth <= calls[k]; ++nth) {
            for (const ErrorClass& error : ErrorClasses()) {
                SCOPED_TRACE(::testing::Message() << "state file " << CallName(kFileCalls[k])
                                                  << " #" << nth << " fails with " << error.name);
                PersistentUnit unit;
                const std::vector<qorsim::TemplateSlot> chip = unit.Unit().Sim().Templates();
                const std::optional<Bytes> state = FileBytes(unit.StatePath());
                const std::optional<Bytes> database = FileBytes(unit.Unit().File());
                WinplatClearFileFaults();
                WinplatSetFileFaultScope(unit.StateFolder().c_str());
                FailFileCall(kFileCalls[k], nth, error.win32);
                const HRESULT hr = unit.CommitCarol();
                EXPECT_GE(WinplatFileCallCount(kFileCalls[k]), nth);
                WinplatClearFileFaults();
                ++runs;

                if (kFileCalls[k] == WINPLAT_FILE_CLOSE) {
                    // A save closes its file once it is flushed and renamed into
                    // place, and a read one is whole: the commit is done.
                    EXPECT_EQ(hr, S_OK);
                    qorsim::DeviceState kept;
                    std::string problem;
                    ASSERT_TRUE(qorsim::ReadDeviceState(unit.StatePath(), &kept, &problem))
                        << problem;
                    EXPECT_EQ(kept.slots, unit.Unit().Sim().Templates());
                    EXPECT_TRUE(unit.StrayStateFiles().empty());
                    unit.ExpectInStepAfterReopen();
                    EXPECT_EQ(unit.Records(), 2u);
                } else {
                    EXPECT_EQ(static_cast<uint32_t>(hr),
                              static_cast<uint32_t>(DriverFailure(error.win32)));
                    EXPECT_EQ(unit.Unit().Sim().Templates(), chip);
                    EXPECT_EQ(FileBytes(unit.StatePath()), state);
                    EXPECT_EQ(FileBytes(unit.Unit().File()), database);
                    EXPECT_TRUE(unit.StrayStateFiles().empty())
                        << ::testing::PrintToString(unit.StrayStateFiles());
                    unit.ExpectInStepAfterReopen();
                    EXPECT_EQ(unit.Records(), 1u);
                }
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }

    unsigned flushRuns = 0;
    for (unsigned nth = 1; nth <= folderFlushes; ++nth) {
        for (const ErrorClass& error : ErrorClasses()) {
            SCOPED_TRACE(::testing::Message()
                         << "state folder flush #" << nth << " fails with " << error.name);
            PersistentUnit unit;
            ArmFolderFlushFault(unit.StateFolder(), nth, error.posix);
            const HRESULT hr = unit.CommitCarol();
            EXPECT_GE(FolderFlushCount(), nth);
            DisarmFolderFlushFault();
            ++flushRuns;

            // The renamed file is the chip's new state, whole.
            EXPECT_EQ(hr, S_OK);
            qorsim::DeviceState kept;
            std::string problem;
            ASSERT_TRUE(qorsim::ReadDeviceState(unit.StatePath(), &kept, &problem)) << problem;
            EXPECT_EQ(kept.slots, unit.Unit().Sim().Templates());
            EXPECT_TRUE(unit.StrayStateFiles().empty());
            unit.ExpectInStepAfterReopen();
            EXPECT_EQ(unit.Records(), 2u);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }

    const size_t classes = ErrorClasses().size();
    std::printf(
        "file sweep CommitOverPersistentSensor: %lu state-file calls x %zu errors = %u "
        "runs; %u folder flushes x %zu errors = %u runs\n",
        static_cast<unsigned long>(occurrences), classes, runs, folderFlushes, classes, flushRuns);
    EXPECT_GT(occurrences, 0u);
    EXPECT_GT(folderFlushes, 0u);
}

}  // namespace
}  // namespace filesweep
