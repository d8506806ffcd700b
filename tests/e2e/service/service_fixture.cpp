/*
 * Runs a service unit over the loaded adapters and a simulated sensor, and records the slot calls
 * it reports. SetUp loads the adapters, makes a temporary folder for the database and builds the
 * sensor; Start then creates the unit and opens a session, which the capture, identify and verify
 * helpers rely on. Sensor and database path outlive a unit, so Reattach can build a new one on the
 * same state. The recording is shared between threads, so its calls are read and changed under its
 * mutex.
 */
#include "service_fixture.h"

#include "test_identities.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace servicetest {

namespace fs = std::filesystem;

namespace {

// Long enough never to be reached by a working unit; a hung one fails.
constexpr std::chrono::seconds kPatience(30);

}  // namespace

void SlotRecording::Add(const char* slot, HRESULT result) {
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({slot, result, std::this_thread::get_id()});
    }
    m_added.notify_all();
}

std::vector<SlotCall> SlotRecording::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Works on the copy from Calls, which takes the lock itself; locking here as well would deadlock,
// as the mutex is not recursive.
std::vector<std::string> SlotRecording::Slots() const {
    std::vector<std::string> slots;
    for (const SlotCall& call : Calls()) {
        slots.push_back(call.slot);
    }
    return slots;
}

void SlotRecording::Clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Counts from the stored calls, so those made before the wait count too. Returns false once
// kPatience runs out.
bool SlotRecording::WaitFor(const std::string& slot, unsigned times) {
    std::unique_lock lock(m_mutex);
    return m_added.wait_for(lock, kPatience, [&] {
        return std::count_if(m_calls.begin(), m_calls.end(), [&](const SlotCall& call) {
                   return call.slot == slot;
               }) >= static_cast<long>(times);
    });
}

WINBIO_IDENTITY Sid(uint8_t rid) {
    return testsupport::AccountSid(rid);
}

bool SameIdentity(const WINBIO_IDENTITY& a, const WINBIO_IDENTITY& b) {
    return a.Type == b.Type && a.Value.AccountSid.Size == b.Value.AccountSid.Size &&
           std::memcmp(
               a.Value.AccountSid.Data, b.Value.AccountSid.Data,
               std::min<size_t>(a.Value.AccountSid.Size, sizeof(a.Value.AccountSid.Data))) == 0;
}

// Keeps order and repeats: A, B, A, C with A and C kept gives A, A, C.
std::vector<std::string> Only(const std::vector<std::string>& slots,
                              const std::vector<std::string>& kept) {
    std::vector<std::string> only;
    std::copy_if(slots.begin(), slots.end(), std::back_inserter(only), [&](const std::string& s) {
        return std::find(kept.begin(), kept.end(), s) != kept.end();
    });
    return only;
}

void ServiceFixture::SetUp() {
    const qorhost::LoadError error = qorhost::LoadAdapters(
        qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), &m_adapters);
    ASSERT_FALSE(error) << error.message;
    std::string folder = (fs::temp_directory_path() / "qor-service-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, hence the mutable string.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    m_folder = folder;
    const std::string path = (m_folder / "unit.db").string();
    m_databasePath.assign(path.begin(), path.end());
    qorsim::SimConfig config;
    config.enrollCount = kSamples + 1;
    config.hostUuidFlag = true;
    m_sim = std::make_unique<qorsim::SimulatedSensor>(config);
}

// The unit goes before the sensor whose handle it holds, and the folder last. A failed removal is
// ignored rather than thrown.
void ServiceFixture::TearDown() {
    m_unit.reset();
    m_sim.reset();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

// Only constructs the unit; Create and OpenSession are the caller's to call, as Start does. The
// callback captures the fixture, so the unit must not outlive it.
std::unique_ptr<qorservice::ServiceUnit> ServiceFixture::NewUnit(
    const std::function<void(qorservice::UnitConfiguration&)>& adjust) {
    qorservice::UnitConfiguration configuration = qorservice::PackageConfiguration(m_databasePath);
    if (adjust) {
        adjust(configuration);
    }
    return std::make_unique<qorservice::ServiceUnit>(
        m_adapters.Tables(), qorhost::UniqueHandle(m_sim->Open()), configuration,
        [this](const char* slot, HRESULT result) { m_recording.Add(slot, result); });
}

void ServiceFixture::Start() {
    m_unit = NewUnit();
    const char* failed = "";
    ASSERT_EQ(m_unit->Create(&failed), S_OK) << failed;
    ASSERT_EQ(m_unit->OpenSession(), S_OK);
}

void ServiceFixture::Reattach() {
    // Without this reset, Start would build the new unit while the old one still existed. The
    // recording is not cleared, so calls of both units stay in it.
    m_unit.reset();
    Start();
}

qorservice::EnrollCaptureOutcome ServiceFixture::CaptureTouched(uint32_t finger) {
    // Touch comes first because the capture blocks this thread until it has an outcome.
    m_sim->Touch(finger);
    return m_unit->EnrollCapture();
}

qorservice::EnrollCommitOutcome ServiceFixture::Enroll(const WINBIO_IDENTITY& who,
                                                       WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                                       uint32_t finger) {
    qorservice::EnrollCommitOutcome failed;
    const qorservice::EnrollBeginOutcome begun = m_unit->EnrollBegin(who, subFactor);
    if (FAILED(begun.result)) {
        failed.stage = begun.stage;
        failed.result = begun.result;
        return failed;
    }
    for (unsigned sample = 0; sample < kSamples; ++sample) {
        const qorservice::EnrollCaptureOutcome captured = CaptureTouched(finger);
        // WINBIO_I_MORE_DATA is a success code, so the first of two samples passes here and the
        // loop goes on. A real failure returns at once with its stage, leaving the enrollment
        // undiscarded.
        if (FAILED(captured.result)) {
            failed.stage = captured.stage;
            failed.result = captured.result;
            return failed;
        }
    }
    return m_unit->EnrollCommit();
}

qorservice::IdentifyOutcome ServiceFixture::IdentifyTouched(uint32_t finger) {
    m_sim->Touch(finger);
    return m_unit->Identify();
}

qorservice::VerifyOutcome ServiceFixture::VerifyTouched(const WINBIO_IDENTITY& who,
                                                        WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                                        uint32_t finger) {
    m_sim->Touch(finger);
    return m_unit->Verify(who, subFactor);
}

// Reads the sensor directly, not the database, so tests can compare the two.
size_t ServiceFixture::ChipTemplates() const {
    const std::vector<qorsim::TemplateSlot> slots = m_sim->Templates();
    return static_cast<size_t>(std::count_if(
        slots.begin(), slots.end(), [](const qorsim::TemplateSlot& s) { return s.inUse; }));
}

}  // namespace servicetest
