/*
 * Gives each run its own folder, simulated chip and service unit, and holds the helpers that read
 * back what the run left on disk. The constructor fixes the database path and the chip; Start then
 * builds the unit over both, and Enroll works on that unit. Folder and chip outlive each unit, so
 * a Stop followed by Start meets the same file and templates again.
 */
#include "sweep_bench.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "test_identities.h"

namespace filesweep {

namespace fs = std::filesystem;

TempFolder::TempFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place, so the pattern must be a writable string. On failure
    // m_path stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = fs::canonical(pattern);
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) {
        fs::remove_all(m_path, ignored);
    }
}

std::vector<std::string> TempFolder::Others(const std::string& expected) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path)) {
        if (entry.path().filename() != expected) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory iteration has no fixed order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Bytes> FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // An empty file gives an empty vector, distinct from the nullopt of one that does not open.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

WINBIO_IDENTITY Sid(uint8_t rid) {
    return testsupport::AccountSid(rid);
}

qorsim::TemplateSlot ChipTemplate(const qorsim::SimulatedSensor& sim, const WINBIO_IDENTITY& who,
                                  WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t finger) {
    qorsim::TemplateSlot entry;
    entry.inUse = true;
    entry.kind = 0;  // account SID
    entry.subFactor = subFactor;
    std::memcpy(entry.identity.data(), who.Value.AccountSid.Data, who.Value.AccountSid.Size);
    // Taken from the chip's own configuration, so the template counts as this host's.
    entry.hostUuid = sim.Config().hostUuid;
    entry.finger = finger;
    return entry;
}

Bench::Bench(const qorhost::LoadedAdapters& adapters, std::unique_ptr<qorsim::SimulatedSensor> sim)
    : m_adapters(adapters), m_folder("qor-file-sweep"), m_sim(std::move(sim)) {
    const std::string path = File().string();
    m_configuration = qorservice::PackageConfiguration(std::wstring(path.begin(), path.end()));
    m_configuration.databaseId = {0x0badcafe, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // A chip passed in keeps its contents as they are; only a new one gets the foreign template.
    if (m_sim == nullptr) {
        m_sim = std::make_unique<qorsim::SimulatedSensor>(ChipConfig());
        // A template another host enrolled: nothing here may touch it.
        qorsim::TemplateSlot other;
        other.inUse = true;
        other.subFactor = 5;
        other.identity = {9, 9, 9};
        other.hostUuid = {0xEE};
        other.finger = 99;
        m_sim->SeedTemplate(m_sim->Config().slotCount - 1, other);
    }
}

Bench::~Bench() {
    Stop();
}

qorsim::SimConfig Bench::ChipConfig() {
    qorsim::SimConfig config;
    config.enrollCount = kEnrollSamples + 1;
    config.hostUuidFlag = true;
    return config;
}

HRESULT Bench::Start(std::string* failedAt) {
    // The old unit must go first: assigning over m_unit would construct the new one while the old
    // still held the chip and the file.
    Stop();
    m_unit = std::make_unique<qorservice::ServiceUnit>(
        m_adapters.Tables(), qorhost::UniqueHandle(m_sim->Open()), m_configuration);
    const char* failed = "";
    HRESULT hr = m_unit->Create(&failed);
    // The session is opened only after Create succeeds, and its result then replaces Create's.
    if (SUCCEEDED(hr) && FAILED(hr = m_unit->OpenSession())) {
        failed = "the first session's Activate";
    }
    if (failedAt != nullptr) {
        *failedAt = FAILED(hr) ? failed : "";
    }
    return hr;
}

bool Bench::Reattach() {
    std::string failed;
    const HRESULT hr = Start(&failed);
    EXPECT_EQ(hr, S_OK) << failed;
    // Stricter than SUCCEEDED: a success code such as S_FALSE also counts as not up.
    return hr == S_OK;
}

testsupport::EnrollResult Bench::Enroll(const WINBIO_IDENTITY& who,
                                        WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t finger) {
    // Needs a unit from Start; after Stop m_unit is null.
    return testsupport::EnrollOnUnit(*m_unit, who, subFactor, qorservice::EnrollKind::Plain, {},
                                     [&] { m_sim->Touch(finger); });
}

}  // namespace filesweep
