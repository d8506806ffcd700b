// The shared consistency checker of the database file and the chip, on small
// fixtures: it must name each kind of disagreement, and agree with what the
// adapter's own reconciliation at open leaves behind.
#include <algorithm>

#include "database_consistency.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

using testsupport::ChipOwner;
using testsupport::DatabaseConsistent;
using testsupport::DatabaseInconsistencies;

const qorsim::HostUuid kThisHost = qorsim::SimConfig{}.hostUuid;
const qorsim::HostUuid kOtherHost = {0xde, 0xad, 0xbe, 0xef};

class DatabaseConsistency : public StorageFixture {
  protected:
    // A chip of 10 slots: user A's template in slot 2 (this host), user B's in
    // slot 5 (another host); a file of 10 slots with user A's record in slot 7.
    void SetUp() override {
        chip.resize(10);
        chip[2] = ChipTemplate(kUserA, 1);
        chip[5] = ChipTemplate(kUserB, 3, kOtherHost);
        records.resize(10);
        records[7] = RecordSlot(kUserA, 1);
    }
    std::vector<std::string> Problems(bool keepsHostUuids = true) {
        WriteDbSlots(records);
        return DatabaseInconsistencies(DbFile(), chip, ChipOwner{kThisHost, keepsHostUuids});
    }
    static bool Mentions(const std::vector<std::string>& problems, const std::string& text) {
        return std::any_of(problems.begin(), problems.end(), [&](const std::string& problem) {
            return problem.find(text) != std::string::npos;
        });
    }

    std::vector<qorsim::TemplateSlot> chip;
    std::vector<DatabaseSlot> records;
};

TEST_F(DatabaseConsistency, OtherHostsTemplatesNeedNoRecord) {
    EXPECT_EQ(Problems(), std::vector<std::string>{});
    EXPECT_TRUE(DatabaseConsistent(DbFile(), chip, ChipOwner{kThisHost, true}));
}

TEST_F(DatabaseConsistency, ThisHostsTemplateWithoutARecordIsNamed) {
    chip[8] = ChipTemplate(kUserB, 4);
    const auto problems = Problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "chip slot 8")) << problems[0];
    EXPECT_FALSE(DatabaseConsistent(DbFile(), chip, ChipOwner{kThisHost, true}));
}

TEST_F(DatabaseConsistency, ARecordWhoseTemplateIsGoneIsNamed) {
    // Same identity on another finger: the sub-factor is part of the match.
    records[0] = RecordSlot(kUserA, 2);
    // The other host's template does not stand for a record of this host.
    records[9] = RecordSlot(kUserB, 3);
    const auto problems = Problems();
    EXPECT_EQ(problems.size(), 2u);
    EXPECT_TRUE(Mentions(problems, "database slot 0"));
    EXPECT_TRUE(Mentions(problems, "database slot 9"));
}

TEST_F(DatabaseConsistency, WithoutHostUuidsEveryTemplateIsThisHosts) {
    const auto problems = Problems(/*keepsHostUuids=*/false);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "chip slot 5"));
}

TEST_F(DatabaseConsistency, AMissingFileHoldsNoRecords) {
    EXPECT_EQ(DatabaseInconsistencies(DbFile(), chip, ChipOwner{kThisHost, true}).size(), 1u);
    chip[2] = {};
    EXPECT_TRUE(DatabaseConsistent(DbFile(), chip, ChipOwner{kThisHost, true}));
}

TEST_F(DatabaseConsistency, DamagedSlotsAndPartialSlotsAreNamed) {
    records[4].InUse = 7;
    WriteDbSlots(records);
    Bytes bytes = ReadDbFile();
    bytes.push_back(0);
    WriteDbFile(bytes);
    const auto problems = DatabaseInconsistencies(DbFile(), chip, ChipOwner{kThisHost, true});
    EXPECT_EQ(problems.size(), 2u);
    EXPECT_TRUE(Mentions(problems, "database slot 4"));
    EXPECT_TRUE(Mentions(problems, "not whole slots"));
}

// Both ways apart at once, through the adapter: the checker sees both, and the
// next open's reconciliation leaves nothing for it to report.
TEST_F(DatabaseConsistency, AgreesWithTheReconciliationAtOpen) {
    qorsim::SimConfig config;
    config.hostUuidFlag = true;
    ASSERT_EQ(Attach(config), S_OK);
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(Open(), S_OK);
    ASSERT_EQ(AddRecord(kUserA, 1), S_OK);                         // a record with no template
    ASSERT_EQ(sim->SeedTemplate(4, ChipTemplate(kUserB, 2)), 0u);  // a template with no record
    ASSERT_EQ(sim->SeedTemplate(6, ChipTemplate(kUserB, 3, kOtherHost)), 0u);
    EXPECT_EQ(DatabaseInconsistencies(DbFile(), *sim).size(), 2u);

    ASSERT_EQ(Open(), S_OK);
    EXPECT_TRUE(DatabaseConsistent(DbFile(), *sim));
    EXPECT_TRUE(sim->Templates()[6].inUse);
}

}  // namespace
}  // namespace storagetest
