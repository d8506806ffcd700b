// The three loaded libraries over the simulated chip, as the service drives a
// unit through its life: the database created, fingers enrolled (the engine's
// commit reaching the storage adapter), identified, listed with the cursor,
// deleted, the database reopened after chip and file went apart, and erased.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/biometric_unit.h"
#include "host/database_sequences.h"
#include "host/enrollment.h"
#include "host/loaded_adapters.h"
#include "sim/simulated_sensor.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAliceFinger = 11;
constexpr uint32_t kBobFinger = 22;
constexpr WINBIO_BIOMETRIC_SUBTYPE kAliceSubFactor = 2;
constexpr WINBIO_BIOMETRIC_SUBTYPE kBobSubFactor = 7;
constexpr uint8_t kSamples = 3;

// A 28-byte account SID S-1-5-21-1-2-3-<rid>.
WINBIO_IDENTITY Sid(uint8_t rid) {
    const uint8_t bytes[28] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,   0, 1, 0,
                               0, 0, 2, 0, 0, 0, 3, 0, 0,  0, rid, 4, 0, 0};
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = sizeof(bytes);
    std::memcpy(identity.Value.AccountSid.Data, bytes, sizeof(bytes));
    return identity;
}

bool SameSid(const WINBIO_IDENTITY& a, const WINBIO_IDENTITY& b) {
    return a.Type == WINBIO_ID_TYPE_SID && b.Type == WINBIO_ID_TYPE_SID &&
           a.Value.AccountSid.Size == b.Value.AccountSid.Size &&
           std::memcmp(a.Value.AccountSid.Data, b.Value.AccountSid.Data, a.Value.AccountSid.Size) ==
               0;
}

class EnrollmentStory : public ::testing::Test {
  protected:
    void SetUp() override {
        const qorhost::LoadError error = qorhost::LoadAdapters(
            qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), &m_adapters);
        ASSERT_FALSE(error) << error.message;
        std::string folder = (fs::temp_directory_path() / "qor-e2e-db-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        const std::string path = (m_folder / "unit.db").string();
        m_database.path.assign(path.begin(), path.end());
        m_database.id = {0x0badcafe, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

        qorsim::SimConfig config;
        config.enrollCount = kSamples + 1;
        config.hostUuidFlag = true;
        m_sim = std::make_unique<qorsim::SimulatedSensor>(config);
        // A template another host enrolled: nothing here may touch it.
        qorsim::TemplateSlot other;
        other.inUse = true;
        other.subFactor = 5;
        other.identity = {9, 9, 9};
        other.hostUuid = {0xEE};
        other.finger = 99;
        m_sim->SeedTemplate(9, other);
        Reattach();
    }

    void TearDown() override {
        m_unit.reset();
        m_pipeline.reset();
        m_sim.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // A new attachment of the three adapters on a new pipeline, as after a restart.
    void Reattach() {
        m_unit.reset();
        m_pipeline = std::make_unique<qorhost::Pipeline>(qorhost::UniqueHandle(m_sim->Open()),
                                                         m_adapters.Tables());
        m_unit = std::make_unique<qorhost::BiometricUnit>(*m_pipeline);
        const char* failed = "";
        ASSERT_EQ(m_unit->Open(&failed), S_OK) << failed;
    }

    qorhost::EnrollOutcome EnrollFinger(const WINBIO_IDENTITY& who,
                                        WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t finger) {
        qorhost::EnrollHooks hooks;
        hooks.present = [&](unsigned) { m_sim->Touch(finger); };
        hooks.progress = [&](unsigned, unsigned remaining) { m_remaining.push_back(remaining); };
        m_remaining.clear();
        return qorhost::Enroll(*m_unit, who, subFactor, hooks);
    }

    std::vector<qorhost::StoredRecord> Records() {
        std::vector<qorhost::StoredRecord> records;
        EXPECT_EQ(qorhost::ListRecords(*m_unit, &records), S_OK);
        return records;
    }

    std::vector<size_t> ChipSlotsInUse() const {
        std::vector<size_t> slots;
        const auto templates = m_sim->Templates();
        for (size_t i = 0; i < templates.size(); ++i) {
            if (templates[i].inUse) {
                slots.push_back(i);
            }
        }
        return slots;
    }

    qorhost::LoadedAdapters m_adapters;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    std::unique_ptr<qorhost::Pipeline> m_pipeline;
    std::unique_ptr<qorhost::BiometricUnit> m_unit;
    fs::path m_folder;
    qorhost::DatabaseLocation m_database;
    std::vector<unsigned> m_remaining;
};

TEST_F(EnrollmentStory, EnrollIdentifyListDeleteReconcileErase) {
    ASSERT_EQ(qorhost::CreateDatabase(*m_unit, m_database), S_OK);
    ASSERT_EQ(qorhost::OpenDatabase(*m_unit, m_database), S_OK);
    EXPECT_EQ(fs::file_size(m_folder / "unit.db"), 10u * 124);

    // Two fingers enrolled: the samples count down, the chip and the file both hold them.
    const WINBIO_IDENTITY alice = Sid(0xA1);
    const WINBIO_IDENTITY bob = Sid(0xB2);
    qorhost::EnrollOutcome enrolled = EnrollFinger(alice, kAliceSubFactor, kAliceFinger);
    ASSERT_EQ(enrolled.result, S_OK) << enrolled.stage;
    EXPECT_EQ(enrolled.samples, kSamples);
    EXPECT_EQ(m_remaining, (std::vector<unsigned>{2, 1, 0}));
    enrolled = EnrollFinger(bob, kBobSubFactor, kBobFinger);
    ASSERT_EQ(enrolled.result, S_OK) << enrolled.stage;
    EXPECT_EQ(ChipSlotsInUse(), (std::vector<size_t>{0, 1, 9}));

    // The same finger again is refused as a duplicate of Alice.
    enrolled = EnrollFinger(Sid(0xC3), 3, kAliceFinger);
    EXPECT_EQ(enrolled.result, WINBIO_E_DUPLICATE_ENROLLMENT);
    EXPECT_TRUE(enrolled.duplicate);
    EXPECT_TRUE(SameSid(enrolled.duplicateOf, alice));

    m_sim->Touch(kBobFinger);
    ASSERT_EQ(m_unit->Capture(WINBIO_PURPOSE_IDENTIFY).result, S_OK);
    const qorhost::IdentifyOutcome identified = m_unit->Identify();
    EXPECT_EQ(identified.result, S_OK);
    EXPECT_TRUE(SameSid(identified.identity, bob));
    EXPECT_EQ(identified.subFactor, kBobSubFactor);

    std::vector<qorhost::StoredRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(SameSid(records[0].identity, alice));
    EXPECT_EQ(records[0].subFactor, kAliceSubFactor);
    EXPECT_TRUE(SameSid(records[1].identity, bob));

    // Deleting Bob removes his record and his template, not the other host's.
    EXPECT_EQ(qorhost::DeleteRecord(*m_unit, bob, kBobSubFactor), S_OK);
    EXPECT_EQ(ChipSlotsInUse(), (std::vector<size_t>{0, 9}));
    records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(SameSid(records[0].identity, alice));

    // Chip and file go apart while the unit is down: a template of this host
    // without a record, and Alice's template lost on the chip.
    m_sim->SeedTemplate(4, [&] {
        qorsim::TemplateSlot orphan;
        orphan.inUse = true;
        orphan.subFactor = 1;
        orphan.identity = {1, 5, 0, 0, 0, 0, 0, 5, 0x44};
        orphan.hostUuid = m_sim->Config().hostUuid;
        orphan.finger = 44;
        return orphan;
    }());
    m_sim->SeedTemplate(0, qorsim::TemplateSlot{});
    Reattach();
    ASSERT_EQ(qorhost::OpenDatabase(*m_unit, m_database), S_OK);
    EXPECT_EQ(ChipSlotsInUse(), (std::vector<size_t>{9}));
    EXPECT_TRUE(Records().empty());

    // Erase: the file goes, and only this host's templates would go with it.
    enrolled = EnrollFinger(alice, kAliceSubFactor, kAliceFinger);
    ASSERT_EQ(enrolled.result, S_OK) << enrolled.stage;
    EXPECT_EQ(ChipSlotsInUse(), (std::vector<size_t>{0, 9}));
    ASSERT_EQ(qorhost::EraseDatabase(*m_unit, m_database), S_OK);
    EXPECT_FALSE(fs::exists(m_folder / "unit.db"));
    EXPECT_EQ(ChipSlotsInUse(), (std::vector<size_t>{9}));
}

}  // namespace
