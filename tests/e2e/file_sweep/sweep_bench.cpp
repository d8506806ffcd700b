#include "sweep_bench.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "account_sid.h"

namespace filesweep {

namespace fs = std::filesystem;

TempFolder::TempFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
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
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Bytes> FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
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
    entry.hostUuid = sim.Config().hostUuid;
    entry.finger = finger;
    return entry;
}

Bench::Bench(const qorhost::LoadedAdapters& adapters, std::unique_ptr<qorsim::SimulatedSensor> sim)
    : m_adapters(adapters), m_folder("qor-file-sweep"), m_sim(std::move(sim)) {
    const std::string path = File().string();
    m_database.path.assign(path.begin(), path.end());
    m_database.id = {0x0badcafe, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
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
    Reattach();
}

Bench::~Bench() {
    m_unit.reset();
    m_pipeline.reset();
}

qorsim::SimConfig Bench::ChipConfig() {
    qorsim::SimConfig config;
    config.enrollCount = kEnrollSamples + 1;
    config.hostUuidFlag = true;
    return config;
}

bool Bench::Reattach() {
    m_unit.reset();
    m_pipeline = std::make_unique<qorhost::Pipeline>(qorhost::UniqueHandle(m_sim->Open()),
                                                     m_adapters.Tables());
    m_unit = std::make_unique<qorhost::BiometricUnit>(*m_pipeline);
    const char* failed = "";
    const HRESULT hr = m_unit->Open(&failed);
    EXPECT_EQ(hr, S_OK) << failed;
    return hr == S_OK;
}

HRESULT Bench::AddRecord(const WINBIO_IDENTITY& who, WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    WINBIO_IDENTITY identity = who;
    WINBIO_STORAGE_RECORD record = {};
    record.Identity = &identity;
    record.SubFactor = subFactor;
    WINBIO_PIPELINE* pipeline = m_unit->Pipeline();
    return pipeline->StorageInterface->AddRecord(pipeline, &record);
}

qorhost::EnrollOutcome Bench::Enroll(const WINBIO_IDENTITY& who, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                     uint32_t finger) {
    qorhost::EnrollHooks hooks;
    hooks.present = [&](unsigned) { m_sim->Touch(finger); };
    return qorhost::Enroll(*m_unit, who, subFactor, hooks);
}

}  // namespace filesweep
