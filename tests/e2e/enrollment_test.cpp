// The three loaded libraries over the simulated chip, as the service model
// drives a unit through its life: the database created, fingers enrolled (the engine's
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

#include "test_identities.h"
#include "host/loaded_adapters.h"
#include "service/service_unit.h"
#include "sim/simulated_sensor.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAliceFinger = 11;
constexpr uint32_t kBobFinger = 22;
constexpr WINBIO_BIOMETRIC_SUBTYPE kAliceSubFactor = 2;
constexpr WINBIO_BIOMETRIC_SUBTYPE kBobSubFactor = 7;
constexpr uint8_t kSamples = 3;

using testsupport::AccountSid;
constexpr auto Sid = AccountSid;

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
        m_configuration = qorservice::PackageConfiguration(std::wstring(path.begin(), path.end()));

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
        m_sim.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // A unit built anew over a new device handle, as after a restart of the
    // service: the database opened (or created), one session open.
    void Reattach() {
        m_unit.reset();
        m_unit = std::make_unique<qorservice::ServiceUnit>(
            m_adapters.Tables(), qorhost::UniqueHandle(m_sim->Open()), m_configuration);
        const char* failed = "";
        ASSERT_EQ(m_unit->Create(&failed), S_OK) << failed;
        ASSERT_EQ(m_unit->OpenSession(), S_OK);
    }

    // Begin, a capture of `finger` per sample (the samples still needed
    // after each in m_remaining), the commit; a refused commit is discarded.
    qorservice::EnrollCommitOutcome EnrollFinger(const WINBIO_IDENTITY& who,
                                                 WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                                 uint32_t finger) {
        m_remaining.clear();
        m_samples = 0;
        qorservice::EnrollCommitOutcome failed;
        const qorservice::EnrollBeginOutcome begun = m_unit->EnrollBegin(who, subFactor);
        failed.stage = begun.stage;
        failed.result = begun.result;
        for (HRESULT progress = begun.result; progress == S_OK || progress == WINBIO_I_MORE_DATA;) {
            m_sim->Touch(finger);
            const qorservice::EnrollCaptureOutcome sample = m_unit->EnrollCapture();
            progress = sample.result;
            if (FAILED(progress)) {
                failed.stage = sample.stage;
                failed.result = progress;
                break;
            }
            ++m_samples;
            m_remaining.push_back(progress == S_OK ? 0 : kSamples - m_samples);
            if (progress == S_OK) {
                const qorservice::EnrollCommitOutcome committed = m_unit->EnrollCommit();
                if (committed.enrollmentOpen) {
                    EXPECT_EQ(m_unit->EnrollDiscard(), S_OK);
                }
                return committed;
            }
        }
        return failed;
    }

    std::vector<qorservice::StoredRecord> Records() {
        const qorservice::RecordsOutcome listed = m_unit->ListRecords();
        EXPECT_EQ(listed.result, S_OK);
        return listed.records;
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
    std::unique_ptr<qorservice::ServiceUnit> m_unit;
    fs::path m_folder;
    qorservice::UnitConfiguration m_configuration;
    std::vector<unsigned> m_remaining;
    unsigned m_samples = 0;
};

TEST_F(EnrollmentStory, EnrollIdentifyListDeleteReconcileErase) {
    // The unit's build made the missing database.
    EXPECT_EQ(fs::file_size(m_folder / "unit.db"), 10u * 124);

    // Two fingers enrolled: the samples count down, the chip and the file both hold them.
    const WINBIO_IDENTITY alice = Sid(0xA1);
    const WINBIO_IDENTITY bob = Sid(0xB2);
    qorservice::EnrollCommitOutcome enrolled = EnrollFinger(alice, kAliceSubFactor, kAliceFinger);
    ASSERT_EQ(enrolled.result, S_OK) << enrolled.stage;
    EXPECT_TRUE(enrolled.isNewTemplate);
    EXPECT_EQ(m_samples, kSamples);
    EXPECT_EQ(m_remaining, (std::vector<unsigned>{2, 1, 0}));
    enrolled = EnrollFinger(bob, kBobSubFactor, kBobFinger);
    ASSERT_EQ(enrolled.result, S_OK) << enrolled.stage;
    EXPECT_EQ(ChipSlotsInUse(), (std::vector<size_t>{0, 1, 9}));

    // The same finger again is refused as a duplicate of Alice.
    enrolled = EnrollFinger(Sid(0xC3), 3, kAliceFinger);
    EXPECT_EQ(enrolled.result, WINBIO_E_DUPLICATE_ENROLLMENT);
    EXPECT_TRUE(SameSid(enrolled.duplicateOf, alice));

    m_sim->Touch(kBobFinger);
    const qorservice::IdentifyOutcome identified = m_unit->Identify();
    EXPECT_EQ(identified.result, S_OK);
    EXPECT_TRUE(SameSid(identified.identity, bob));
    EXPECT_EQ(identified.subFactor, kBobSubFactor);

    std::vector<qorservice::StoredRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(SameSid(records[0].identity, alice));
    EXPECT_EQ(records[0].subFactor, kAliceSubFactor);
    EXPECT_TRUE(SameSid(records[1].identity, bob));

    // Deleting Bob removes his record and his template, not the other host's.
    EXPECT_EQ(m_unit->DeleteTemplate(bob, kBobSubFactor), S_OK);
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
    Reattach();  // the open reconciles
    EXPECT_EQ(ChipSlotsInUse(), (std::vector<size_t>{9}));
    EXPECT_TRUE(Records().empty());

    // Erase: the file goes, and only this host's templates would go with it.
    enrolled = EnrollFinger(alice, kAliceSubFactor, kAliceFinger);
    ASSERT_EQ(enrolled.result, S_OK) << enrolled.stage;
    EXPECT_EQ(ChipSlotsInUse(), (std::vector<size_t>{0, 9}));
    ASSERT_EQ(m_unit->EraseDatabase(), S_OK);
    EXPECT_FALSE(fs::exists(m_folder / "unit.db"));
    EXPECT_EQ(ChipSlotsInUse(), (std::vector<size_t>{9}));
}

}  // namespace
