// The service's capture-to-identification cycle over the loaded libraries and
// the simulated chip, run by the service model: what reaches the chip, in what
// order, and what each adapter writes to its own log file.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ioctl_codes.h"
#include "host/loaded_adapters.h"
#include "service/service_unit.h"
#include "sim/simulated_sensor.h"

namespace {

namespace fs = std::filesystem;

// Signatures that tie a touch to a seeded template: Touch(41) presents the finger stored with the
// SID, Touch(42) the one stored with the secure identity. The sub-factors differ as well, so a
// result shows which template was matched.
constexpr uint32_t kSidFinger = 41;
constexpr uint32_t kSecureFinger = 42;
constexpr WINBIO_BIOMETRIC_SUBTYPE kSidSubFactor = 3;
constexpr WINBIO_BIOMETRIC_SUBTYPE kSecureSubFactor = 8;

// S-1-5-21-1-2-3-500: 28 bytes, then zeros.
qorsim::IdentityValue SidValue() {
    // Revision 1, five sub-authorities, the six-byte big-endian authority 5, then five
    // little-endian 32-bit values: 21, 1, 2, 3 and 0xF4 + 1 * 256 = 500. That makes 8 + 5 * 4 = 28
    // bytes.
    return {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xF4, 1, 0, 0};
}

// Counts up from 0x20, so bytes 28..31 are 0x3C..0x3F. They must stay non-zero: the identification
// test relies on this value not passing for a SID padded with zeros.
qorsim::IdentityValue SecureValue() {
    qorsim::IdentityValue value;
    for (size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<uint8_t>(0x20 + i);
    }
    return value;
}

// The account SID of SidValue.
WINBIO_IDENTITY SidIdentity() {
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = 28;
    const qorsim::IdentityValue value = SidValue();
    std::memcpy(identity.Value.AccountSid.Data, value.data(), 28);
    return identity;
}

class CaptureCycle : public ::testing::Test {
  protected:
    void SetUp() override {
        const qorhost::LoadError error = qorhost::LoadAdapters(
            qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), &m_adapters);
        ASSERT_FALSE(error) << error.message;
        std::string folder = (fs::temp_directory_path() / "qor-capture-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        const std::string path = (m_folder / "unit.db").string();

        qorsim::SimConfig config;
        config.deviceKey.fill(0x3C);
        m_sim = std::make_unique<qorsim::SimulatedSensor>(config);
        m_unit = std::make_unique<qorservice::ServiceUnit>(
            m_adapters.Tables(), qorhost::UniqueHandle(m_sim->Open()),
            qorservice::PackageConfiguration(std::wstring(path.begin(), path.end())));
        const char* failed = "";
        ASSERT_EQ(m_unit->Create(&failed), S_OK) << failed;
        ASSERT_EQ(m_unit->OpenSession(), S_OK);
        // Templates the chip holds without the unit's database knowing them:
        // identification asks the chip alone.
        qorsim::TemplateSlot slot;
        slot.inUse = true;
        slot.hostUuid = config.hostUuid;
        slot.kind = 0;
        slot.subFactor = kSidSubFactor;
        slot.identity = SidValue();
        slot.finger = kSidFinger;
        m_sim->SeedTemplate(4, slot);
        slot.kind = 1;
        slot.subFactor = kSecureSubFactor;
        slot.identity = SecureValue();
        slot.finger = kSecureFinger;
        m_sim->SeedTemplate(5, slot);
        m_sim->ClearJournal();
    }

    void TearDown() override {
        m_unit.reset();
        m_sim.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // Reduces the journal to its control codes in order of arrival, so a whole sequence can be
    // compared at once.
    std::vector<DWORD> Codes() const {
        std::vector<DWORD> codes;
        for (const auto& entry : m_sim->Journal()) {
            codes.push_back(entry.code);
        }
        return codes;
    }

    qorhost::LoadedAdapters m_adapters;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    std::unique_ptr<qorservice::ServiceUnit> m_unit;
    fs::path m_folder;
};

TEST_F(CaptureCycle, IdentificationReachesTheChipInTheServicesOrder) {
    m_sim->Touch(kSidFinger);
    const qorservice::IdentifyOutcome identify = m_unit->Identify();
    EXPECT_EQ(identify.result, S_OK) << identify.stage;
    EXPECT_EQ(identify.subFactor, kSidSubFactor);
    const qorsim::IdentityValue value = SidValue();
    EXPECT_EQ(identify.identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_SID));
    EXPECT_EQ(identify.identity.Value.AccountSid.Size, 28u);
    EXPECT_EQ(std::memcmp(identify.identity.Value.AccountSid.Data, value.data(), 28), 0);

    // The first capture after Attach asks for the attributes to choose its format.
    const std::vector<DWORD> expected = {IOCTL_BIOMETRIC_GET_ATTRIBUTES,
                                         IOCTL_BIOMETRIC_CAPTURE_DATA, IOCTL_VENDOR_ACCEPTSAMPLE,
                                         IOCTL_VENDOR_IDENTIFYFEATURE};
    EXPECT_EQ(Codes(), expected);
    const auto journal = m_sim->Journal();
    ASSERT_EQ(journal.size(), expected.size());
    EXPECT_EQ(journal[2].input, std::vector<uint8_t>{WINBIO_PURPOSE_IDENTIFY});
    // A synchronous request carries an OVERLAPPED of its own and is waited for.
    EXPECT_TRUE(journal[2].overlapped);

    // A plain identification of a secure identity: its bytes 28..31 are no SID's.
    m_sim->Touch(kSecureFinger);
    const qorservice::IdentifyOutcome secure = m_unit->Identify();
    EXPECT_EQ(secure.result, WINBIO_E_UNKNOWN_ID);
    EXPECT_EQ(secure.identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_NULL));
}

TEST_F(CaptureCycle, AuthenticatedIdentificationVerifiesAgainstTheSensorsKey) {
    std::array<uint8_t, 32> nonce;
    for (size_t i = 0; i < nonce.size(); ++i) {
        nonce[i] = static_cast<uint8_t>(0xF0 - i);
    }
    m_sim->Touch(kSecureFinger);
    const qorservice::AuthenticatedOutcome outcome = m_unit->IdentifyAuthenticated(nonce);
    ASSERT_EQ(outcome.result, S_OK);
    EXPECT_EQ(outcome.subFactor, kSecureSubFactor);
    EXPECT_EQ(outcome.identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_SECURE_ID));
    EXPECT_EQ(std::memcmp(outcome.identity.Value.SecureId, SecureValue().data(), 32), 0);
    const auto expected = m_sim->ExpectedAuthentication(nonce.data(), nonce.size(), SecureValue());
    EXPECT_EQ(outcome.authentication, std::vector<uint8_t>(expected.begin(), expected.end()));

    // A failing chip leaves the service pointing at 32 zero bytes.
    m_sim->Touch(kSecureFinger);
    m_sim->FailNext(IOCTL_VENDOR_IDENTIFYAUTH, ERROR_GEN_FAILURE);
    const qorservice::AuthenticatedOutcome failed = m_unit->IdentifyAuthenticated(nonce);
    EXPECT_EQ(failed.result, WINBIO_E_DEVICE_FAILURE);
    EXPECT_EQ(failed.authentication, std::vector<uint8_t>(32, 0));
    EXPECT_EQ(failed.identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_NULL));
}

TEST_F(CaptureCycle, ChipRejectionReachesTheServiceAsABadCapture) {
    m_sim->Touch(kSidFinger);
    m_sim->OverrideNextStatus(IOCTL_VENDOR_ACCEPTSAMPLE, 12);
    const qorservice::VerifyOutcome capture = m_unit->Verify(SidIdentity(), kSidSubFactor);
    EXPECT_STREQ(capture.stage, "SensorAdapterPushDataToEngine");
    EXPECT_EQ(capture.result, WINBIO_E_BAD_CAPTURE);
    EXPECT_EQ(capture.rejectDetail, static_cast<WINBIO_REJECT_DETAIL>(WINBIO_FP_TOO_SKEWED));
}

// --- Log files: each adapter writes only its own lines to its own files.

struct LogFile {
    std::string name;
    std::vector<std::string> lines;
};

// Reads each log file in the folder whose name starts with the prefix, whichever test wrote it.
// PROGRAMDATA must be set and the folder must exist, as directory_iterator throws otherwise.
std::vector<LogFile> LogFiles(const std::string& prefix) {
    std::vector<LogFile> files;
    const fs::path folder = fs::path(std::getenv("PROGRAMDATA")) / "Velmora" / "WBDI";
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match at the very start only. With the
        // underscore added, "Sensor" takes "Sensor_1.log" but not "Sensors_1.log" or
        // "MySensor_1.log".
        if (name.rfind(prefix + "_", 0) != 0) {
            continue;
        }
        LogFile file{name, {}};
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            file.lines.push_back(line);
        }
        files.push_back(std::move(file));
    }
    return files;
}

// The operation name of a line "[pid][tid][time][Name@line] message", or "" for
// the start and end lines.
std::string OperationOf(const std::string& line) {
    const size_t at = line.find('@');
    // Looks back from the first '@' to the nearest '[', which skips the pid, tid and time
    // brackets. An '@' later in the message plays no part.
    const size_t open = line.rfind('[', at);
    if (at == std::string::npos || open == std::string::npos) {
        return "";
    }
    // For "[1][2][3][Name@45] x" the bracket is at 9 and the '@' at 14, so this takes 14 - 9 - 1 =
    // 4 characters from 10: "Name".
    return line.substr(open + 1, at - open - 1);
}

TEST_F(CaptureCycle, EachAdapterLogsOnlyItsOwnLines) {
    m_sim->Touch(kSidFinger);
    ASSERT_EQ(m_unit->Identify().result, S_OK);

    const struct {
        const char* prefix;
        const char* adapterWord;  // every operation name holds it
        const char* otherWord;    // no operation name holds it
        const char* mustHave;     // an operation that must have logged
    } adapters[] = {
        {"Sensor", "SensorAdapter", "EngineAdapter", "SensorAdapterPushDataToEngine"},
        {"Engine", "EngineAdapter", "SensorAdapter", "EngineAdapterAcceptSampleData"},
    };
    for (const auto& adapter : adapters) {
        SCOPED_TRACE(adapter.prefix);
        const std::vector<LogFile> files = LogFiles(adapter.prefix);
        ASSERT_FALSE(files.empty());
        bool sawMustHave = false;
        for (const LogFile& file : files) {
            ASSERT_FALSE(file.lines.empty()) << file.name;
            EXPECT_EQ(file.lines.front(), ">>>>>>Velmora Log Start ") << file.name;
            for (const std::string& line : file.lines) {
                const std::string operation = OperationOf(line);
                if (operation.empty()) {
                    continue;
                }
                const bool own =
                    operation.find(adapter.adapterWord) != std::string::npos ||
                    operation == std::string("WbioQuery") + adapter.prefix + "Interface";
                EXPECT_TRUE(own) << file.name << ": " << line;
                EXPECT_EQ(operation.find(adapter.otherWord), std::string::npos)
                    << file.name << ": " << line;
                sawMustHave = sawMustHave || operation == adapter.mustHave;
            }
        }
        EXPECT_TRUE(sawMustHave) << adapter.mustHave;
    }
}

}  // namespace
