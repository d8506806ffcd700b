// The three adapter libraries loaded once for the suite, a database folder per
// test, and the unit state most flows start from.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "flow_sweep.h"
#include "foundation/ioctl_codes.h"

namespace storagesweep {

inline const WINBIO_IDENTITY kUserA = Sid(0xA1);
inline const WINBIO_IDENTITY kUserB = Sid(0xB2);
inline const WINBIO_IDENTITY kOtherHostsUser = Sid(0x0E);

// Chip slots of the common state.
inline constexpr size_t kUserAOn2 = 1, kUserAOn3 = 4, kUserBOn2 = 6, kOtherHostsSlot = 9;

// User A enrolled on sub-factors 2 and 3 and user B on 2, each with its
// record; another host's template in slot 9, which with 35-byte entries counts
// as this host's and so has its record too. File and chip agree.
inline UnitState CommonState(ChipKind kind) {
    UnitState state;
    state.chip[kUserAOn2] = TemplateOf(kUserA, 2);
    state.chip[kUserAOn3] = TemplateOf(kUserA, 3);
    state.chip[kUserBOn2] = TemplateOf(kUserB, 2);
    state.chip[kOtherHostsSlot] = TemplateOf(kOtherHostsUser, 5, kOtherHost);
    std::map<size_t, DatabaseSlot> records;
    records[0] = RecordOf(kUserA, 2);
    records[2] = RecordOf(kUserA, 3);
    records[5] = RecordOf(kUserB, 2);
    if (kind == ChipKind::NoHostUuids) {
        records[7] = RecordOf(kOtherHostsUser, 5);
    }
    state.records = records;
    return state;
}

inline bool DeletesEverySlot(const qorsim::JournalEntry& request) {
    return request.code == IOCTL_VENDOR_DELETERECORD && request.input.size() == 1 &&
           request.input[0] == 0xFF;
}

// The storage's rule for its own requests: a template table shorter than the
// chip's is no table, and fails like an error; every other answer of the
// storage's requests has no byte count to examine.
inline FailureRule StorageRule(const qorsim::JournalEntry& request, OnFailure onFailure) {
    return {onFailure, request.code == IOCTL_VENDOR_GETFWTEMPLATE};
}

// A unit created and opened by a client's session, as the service has one
// before any client operation.
inline HRESULT StartedUnit(SweepUnit& unit) {
    return unit.Start();
}

// A unit's creation as the flow itself.
inline HRESULT CreatedUnit(SweepUnit& unit) {
    return unit.Create();
}

// Every run saves the database file crash-safely, more than once: in memory
// the flushes cost nothing, and the sweep stays quick.
inline std::filesystem::path ScratchFolder() {
    std::error_code error;
    const std::filesystem::path memory = "/dev/shm";
    return std::filesystem::is_directory(memory, error) ? memory
                                                        : std::filesystem::temp_directory_path();
}

class StorageSweep : public ::testing::TestWithParam<ChipKind> {
  protected:
    static void SetUpTestSuite() {
        s_adapters = std::make_unique<qorhost::LoadedAdapters>();
        const qorhost::LoadError error = qorhost::LoadAdapters(
            qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), s_adapters.get());
        if (error) {
            s_adapters.reset();
            FAIL() << error.message;
        }
    }
    static void TearDownTestSuite() { s_adapters.reset(); }

    void SetUp() override {
        ASSERT_NE(s_adapters, nullptr);
        std::string name = (ScratchFolder() / "qor-sweep-db-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        m_folder = name;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    ChipKind Kind() const { return GetParam(); }
    SweepCounts Run(const Flow& flow) { return Sweep(*s_adapters, m_folder, flow); }

    static inline std::unique_ptr<qorhost::LoadedAdapters> s_adapters;
    std::filesystem::path m_folder;
};

inline std::string ChipKindName(const ::testing::TestParamInfo<ChipKind>& info) {
    return info.param == ChipKind::HostUuids ? "HostUuids" : "NoHostUuids";
}

}  // namespace storagesweep
