// One biometric unit made afresh for each run of a sweep: a database folder of
// its own, a simulated chip (host UUIDs in its table, another host's template
// in its last slot) and the three loaded adapters attached on a new pipeline.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/biometric_unit.h"
#include "host/database_sequences.h"
#include "host/enrollment.h"
#include "host/loaded_adapters.h"
#include "sim/simulated_sensor.h"

namespace filesweep {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kEnrollSamples = 3;

// A temporary folder, removed with everything in it.
class TempFolder {
  public:
    explicit TempFolder(const char* prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    // Names of what the folder holds besides `expected`: a `.tmp` left by a save.
    std::vector<std::string> Others(const std::string& expected) const;

  private:
    std::filesystem::path m_path;
};

// The file's bytes, or nothing when there is no file.
std::optional<Bytes> FileBytes(const std::filesystem::path& file);

// A 28-byte account SID S-1-5-21-1-2-3-<rid>.
WINBIO_IDENTITY Sid(uint8_t rid);
// The users of the sweeps' flows.
inline const WINBIO_IDENTITY kAlice = Sid(0xA1);
inline const WINBIO_IDENTITY kBob = Sid(0xB2);
inline const WINBIO_IDENTITY kCarol = Sid(0xC3);
// A template of `who` enrolled by this host, as the chip holds it.
qorsim::TemplateSlot ChipTemplate(const qorsim::SimulatedSensor& sim, const WINBIO_IDENTITY& who,
                                  WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t finger);

class Bench {
  public:
    // The adapters stay loaded for the whole sweep; `sim` is the chip, or a new
    // one with the bench's configuration.
    explicit Bench(const qorhost::LoadedAdapters& adapters,
                   std::unique_ptr<qorsim::SimulatedSensor> sim = nullptr);
    ~Bench();

    // The chip every bench starts from, unless given one.
    static qorsim::SimConfig ChipConfig();

    // A new attachment of the three adapters on a new pipeline, as after a restart.
    // False (with a test failure) when it does not attach.
    bool Reattach();

    HRESULT Create() { return qorhost::CreateDatabase(*m_unit, m_database); }
    HRESULT Open() { return qorhost::OpenDatabase(*m_unit, m_database); }
    HRESULT AddRecord(const WINBIO_IDENTITY& who, WINBIO_BIOMETRIC_SUBTYPE subFactor);
    qorhost::EnrollOutcome Enroll(const WINBIO_IDENTITY& who, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                  uint32_t finger);

    qorsim::SimulatedSensor& Sim() { return *m_sim; }
    qorhost::BiometricUnit& Unit() { return *m_unit; }
    const qorhost::DatabaseLocation& Database() const { return m_database; }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    std::filesystem::path File() const { return m_folder.Path() / kFileName; }
    std::vector<std::string> StrayFiles() const { return m_folder.Others(kFileName); }

  private:
    static constexpr const char* kFileName = "unit.db";

    const qorhost::LoadedAdapters& m_adapters;
    TempFolder m_folder;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    std::unique_ptr<qorhost::Pipeline> m_pipeline;
    std::unique_ptr<qorhost::BiometricUnit> m_unit;
    qorhost::DatabaseLocation m_database;
};

}  // namespace filesweep
