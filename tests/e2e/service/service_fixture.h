// A service unit over the loaded adapter libraries and the simulated chip,
// with a recording of every slot call the service makes (its name, result
// and thread), for the service model's tests and the sequence suite.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/loaded_adapters.h"
#include "service/service_unit.h"
#include "sim/simulated_sensor.h"

namespace servicetest {

// Samples an enrollment takes on the test chip.
inline constexpr unsigned kSamples = 2;

struct SlotCall {
    std::string slot;
    HRESULT result = S_OK;
    std::thread::id thread;
};

// The calls in the order they were made, safe for any thread.
class SlotRecording {
  public:
    void Add(const char* slot, HRESULT result);
    std::vector<SlotCall> Calls() const;
    std::vector<std::string> Slots() const;
    void Clear();
    // Waits until `slot` was called `times` times since the last Clear.
    bool WaitFor(const std::string& slot, unsigned times);

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<SlotCall> m_calls;
};

// A 28-byte account SID S-1-5-21-1-2-3-<rid>.
WINBIO_IDENTITY Sid(uint8_t rid);
bool SameIdentity(const WINBIO_IDENTITY& a, const WINBIO_IDENTITY& b);
// `slots` without the calls of the slots not in `kept`, for comparing an order.
std::vector<std::string> Only(const std::vector<std::string>& slots,
                              const std::vector<std::string>& kept);

class ServiceFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A unit over a new device handle of the same chip and database, with the
    // package's configuration changed by `adjust`; created unless told not to.
    std::unique_ptr<qorservice::ServiceUnit> NewUnit(
        const std::function<void(qorservice::UnitConfiguration&)>& adjust = {});
    // The fixture's unit created with one session open.
    void Start();
    // Service stop of the unit, and a new one over the same chip and file.
    void Reattach();

    // A whole enrollment of `finger` for `who`: begin, captures, commit.
    qorservice::EnrollCommitOutcome Enroll(const WINBIO_IDENTITY& who,
                                           WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t finger);
    // A capture step with `finger` presented once the capture waits.
    qorservice::EnrollCaptureOutcome CaptureTouched(uint32_t finger);
    qorservice::IdentifyOutcome IdentifyTouched(uint32_t finger);
    qorservice::VerifyOutcome VerifyTouched(const WINBIO_IDENTITY& who,
                                            WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t finger);
    // The templates of this host on the chip.
    size_t ChipTemplates() const;

    std::filesystem::path m_folder;
    std::wstring m_databasePath;
    qorhost::LoadedAdapters m_adapters;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    SlotRecording m_recording;
    std::unique_ptr<qorservice::ServiceUnit> m_unit;
};

}  // namespace servicetest
