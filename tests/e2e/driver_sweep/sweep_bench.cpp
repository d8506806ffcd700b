/*
 * Keeps one simulated chip and one database file for the sweep and puts both back to a saved
 * starting state before a run. Prepare must come first: it makes that state by enrolling a finger
 * through a unit, then saves the chip's templates and the file's bytes. Reset writes both copies
 * back, and Start opens a new unit over them. The chip outlives the unit, so its templates can
 * still be examined after Detach.
 */
#include "sweep_bench.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "test_identities.h"
#include "database_consistency.h"
#include "service_enrollment.h"

namespace driversweep {

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kEnrolledRid = 0xA1;

std::string Describe(const Outcome& outcome) {
    // "0x", eight digits and the ending zero take 11 of the 16 bytes.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(outcome.result));
    return outcome.stage + " gave " + code;
}

// Every run saves the database file crash-safely, more than once: in memory
// the flushes cost nothing, and the sweep stays quick.
fs::path ScratchFolder() {
    // With an error_code, is_directory answers false instead of throwing where the folder does not
    // exist, and the ordinary temporary folder is taken.
    std::error_code error;
    const fs::path memory = "/dev/shm";
    return fs::is_directory(memory, error) ? memory : fs::temp_directory_path();
}

}  // namespace

WINBIO_IDENTITY AccountSid(uint8_t rid) {
    return testsupport::AccountSid(rid);
}

WINBIO_IDENTITY SecureIdentity(uint8_t seed) {
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_SECURE_ID;
    for (size_t i = 0; i < sizeof(identity.Value.SecureId); ++i) {
        // Consecutive bytes from the seed: 0x10 gives 10, 11, 12 and so on. The cast wraps past
        // 0xFF to 0.
        identity.Value.SecureId[i] = static_cast<uint8_t>(seed + i);
    }
    return identity;
}

WINBIO_IDENTITY EnrolledIdentity() {
    return AccountSid(kEnrolledRid);
}

SweepBench::SweepBench(bool hostUuids) {
    m_config.enrollCount = 3;  // two updates per enrollment keep a run short
    m_config.hostUuidFlag = hostUuids;
}

// The unit goes before the chip its handle was opened on. m_folder is still empty if Prepare
// stopped before making the folder, and then nothing is removed.
SweepBench::~SweepBench() {
    Detach();
    m_sim.reset();
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

::testing::AssertionResult SweepBench::Prepare() {
    const qorhost::LoadError error = qorhost::LoadAdapters(
        qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), &m_adapters);
    if (error) {
        return ::testing::AssertionFailure() << error.message;
    }
    std::string folder = (ScratchFolder() / "qor-driver-sweep-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so `folder` holds the real name
    // afterwards.
    if (mkdtemp(folder.data()) == nullptr) {
        return ::testing::AssertionFailure() << "no temporary folder";
    }
    m_folder = folder;
    const std::string path = (m_folder / "unit.db").string();
    m_configuration = qorservice::PackageConfiguration(std::wstring(path.begin(), path.end()));
    m_configuration.databaseId = {0x0badcafe, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

    m_sim = std::make_unique<qorsim::SimulatedSensor>(m_config);
    if (m_config.hostUuidFlag) {
        qorsim::TemplateSlot other;  // another host's: no flow here may touch it
        other.inUse = true;
        other.subFactor = 5;
        other.identity = {9, 9, 9};
        other.hostUuid = {0xEE};
        other.finger = 99;
        // The last slot keeps this template away from the low slots. It becomes part of the saved
        // chip, so StartingFingerKept watches it as well.
        m_sim->SeedTemplate(m_config.slotCount - 1, other);
    }

    // No file yet: the unit's creation makes the starting database.
    if (const Outcome started = Start(); started.result != S_OK) {
        return ::testing::AssertionFailure() << "the starting unit: " << Describe(started);
    }
    const testsupport::EnrollResult enrolled = testsupport::EnrollOnUnit(
        *m_unit, EnrolledIdentity(), kEnrolledSubFactor, qorservice::EnrollKind::Plain, {},
        [this] { m_sim->Touch(kEnrolledFinger); });
    if (enrolled.result != S_OK) {
        return ::testing::AssertionFailure()
               << "the starting finger: " << Describe({enrolled.stage, enrolled.result});
    }
    // The unit is torn down before the copies are taken, so chip and file are saved in the same
    // settled state.
    Detach();
    m_startChip = m_sim->Templates();
    std::ifstream in(m_folder / "unit.db", std::ios::binary);
    m_startFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return testsupport::DatabaseConsistent(m_folder / "unit.db", *m_sim);
}

::testing::AssertionResult SweepBench::Reset() {
    // The old unit must be gone before its chip is. The new chip starts from m_config, so settings
    // or faults armed on the old one do not carry over.
    Detach();
    m_sim.reset();
    m_sim = std::make_unique<qorsim::SimulatedSensor>(m_config);
    for (size_t slot = 0; slot < m_startChip.size(); ++slot) {
        // Unused slots are skipped, since a new chip needs nothing written there. Any answer but 0
        // means the slot was not seeded.
        if (m_startChip[slot].inUse && m_sim->SeedTemplate(slot, m_startChip[slot]) != 0) {
            return ::testing::AssertionFailure() << "chip slot " << slot << " not seeded";
        }
    }
    std::ofstream out(m_folder / "unit.db", std::ios::binary | std::ios::trunc);
    out.write(m_startFile.data(), static_cast<std::streamsize>(m_startFile.size()));
    // The stream buffers its output, so a failed write may show only at the flush.
    if (!out.flush()) {
        return ::testing::AssertionFailure() << "the starting database file was not written";
    }
    return ::testing::AssertionSuccess();
}

// Needs the chip and the configuration that Prepare sets up. An earlier unit is detached first, so
// the bench never holds two units on one chip. If Create or OpenSession fails, the unit stays in
// m_unit until the next Detach.
Outcome SweepBench::Start() {
    Detach();
    m_unit = std::make_unique<qorservice::ServiceUnit>(
        m_adapters.Tables(), qorhost::UniqueHandle(m_sim->Open()), m_configuration);
    const char* failed = "";
    if (const HRESULT hr = m_unit->Create(&failed); FAILED(hr)) {
        return {failed, hr};
    }
    if (const HRESULT hr = m_unit->OpenSession(); FAILED(hr)) {
        return {"the first session's Activate", hr};
    }
    return {};
}

::testing::AssertionResult SweepBench::ConsistentAfterRestart() {
    if (const Outcome restart = Start(); restart.result != S_OK) {
        return ::testing::AssertionFailure() << "the restart failed: " << Describe(restart);
    }
    // The unit is detached before the comparison, so that its teardown cannot change the file or
    // the chip while they are read.
    Detach();
    return testsupport::DatabaseConsistent(m_folder / "unit.db", *m_sim);
}

::testing::AssertionResult SweepBench::StartingFingerKept() const {
    const std::vector<qorsim::TemplateSlot> chip = m_sim->Templates();
    for (size_t slot = 0; slot < m_startChip.size(); ++slot) {
        // Only slots in use at the start are compared, and in full. A template that the run added
        // in another slot is no failure here.
        if (m_startChip[slot].inUse && chip.at(slot) != m_startChip[slot]) {
            return ::testing::AssertionFailure() << "chip slot " << slot << " lost its template";
        }
    }
    return ::testing::AssertionSuccess();
}

Outcome SweepBench::NextOperation(bool startingFingerEnrolled) {
    // A finger the failed run presented for a capture that never ran is lifted.
    m_sim->LiftFinger();
    m_sim->Touch(kEnrolledFinger);
    const qorservice::IdentifyOutcome identified = m_unit->Identify();
    // A failure before the matching step means the unit no longer works and is returned as it is.
    // A failure of the match itself is judged below, because a deleted finger is expected to give
    // one.
    if (FAILED(identified.result) &&
        identified.stage != std::string("EngineAdapterIdentifyFeatureSet")) {
        return {identified.stage, identified.result};
    }
    if (!startingFingerEnrolled) {
        // With the starting finger deleted, only WINBIO_E_UNKNOWN_ID passes: S_OK would mean that
        // the chip still matches it, and another failure is reported with its own code.
        return identified.result == WINBIO_E_UNKNOWN_ID
                   ? Outcome{}
                   : Outcome{"EngineAdapterIdentifyFeatureSet (a deleted finger)",
                             identified.result};
    }
    if (FAILED(identified.result)) {
        return {"EngineAdapterIdentifyFeatureSet", identified.result};
    }
    const WINBIO_IDENTITY expected = EnrolledIdentity();
    // The whole Value is compared, including the bytes behind the SID, so a match that names the
    // right account but leaves other bytes there is refused too.
    if (identified.identity.Type != expected.Type ||
        std::memcmp(&identified.identity.Value, &expected.Value, sizeof expected.Value) != 0 ||
        identified.subFactor != kEnrolledSubFactor) {
        return {"EngineAdapterIdentifyFeatureSet named another finger", E_UNEXPECTED};
    }
    return {};
}

void SweepBench::Detach() {
    m_unit.reset();  // the unit's teardown: PipelineCleanup and Detach
}

}  // namespace driversweep
