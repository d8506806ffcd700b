// The match-on-chip sensor behind the simulated driver: template slots, the
// enrollment in progress, the last capture and the matcher. Not thread-safe:
// the device serialises every call under its lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/simulated_sensor.h"

namespace qorsim::detail {

// What the chip answers: a Win32 error (0 for success) and the answer's bytes.
struct ChipAnswer {
    DWORD error = 0;
    std::vector<uint8_t> bytes;
};

class ChipModel {
  public:
    explicit ChipModel(const SimConfig& config);
    // A chip that starts with `slots` and writes each change of them through
    // `store` before taking it.
    ChipModel(const SimConfig& config, std::vector<TemplateSlot> slots, SlotStore store);

    // Answers a request other than the capture whose sizes fit the contract.
    ChipAnswer Answer(DWORD code, const uint8_t* input, DWORD inputSize);

    // 0 when the capture parameters are acceptable, else ERROR_INVALID_PARAMETER.
    DWORD CheckCaptureParameters(const WINBIO_CAPTURE_PARAMETERS& params) const;
    // Takes a presentation for a capture with these parameters: it becomes the
    // last capture, and any earlier accepted capture is forgotten.
    std::vector<uint8_t> Capture(const ScriptedCapture& presented,
                                 const WINBIO_CAPTURE_PARAMETERS& params);

    DWORD SeedTemplate(size_t slot, const TemplateSlot& entry);
    const std::vector<TemplateSlot>& Templates() const { return m_slots; }
    void OverrideNextStatus(DWORD code, uint8_t status);
    std::optional<EnrollmentState> Enrollment() const { return m_enrollment; }

  private:
    struct LastCapture {
        CaptureKind kind = CaptureKind::NoData;
        uint32_t finger = 0;
    };

    // Makes `next` the chip's slots once the store (if any) has kept them: 0, or
    // the store's error with the slots unchanged.
    DWORD StoreSlots(std::vector<TemplateSlot> next);

    // Enrollment (chip_enrollment.cpp).
    ChipAnswer BeginEnrollment(bool authenticated);
    ChipAnswer Commit(const uint8_t* input, bool secure);
    void CountEnrollmentSample(uint32_t finger);
    ChipAnswer DeleteRecord(uint8_t slot);

    // Matching (chip_matching.cpp).
    ChipAnswer AcceptSample(uint8_t purpose);
    ChipAnswer Identify();
    ChipAnswer IdentifyAuthenticated(const uint8_t* nonce, DWORD nonceSize);
    ChipAnswer CheckForDuplicate(uint8_t authenticated);
    // The matcher's verdict on the last accepted capture for `code` (or the
    // status a test forced), and the template that matched when the verdict is 0.
    struct MatchOutcome {
        uint8_t status;
        const TemplateSlot* match;
    };
    MatchOutcome MatchAcceptedCapture(DWORD code);
    // The 34-byte match answer to IDENTIFYFEATURE or CHECKFORDUPLICATE.
    ChipAnswer MatchAnswerFor(DWORD code);
    std::optional<uint8_t> TakeOverride(DWORD code);

    // Pass-through requests (chip_pass_through.cpp).
    ChipAnswer Version() const;
    ChipAnswer Time(uint32_t milliseconds) const;
    ChipAnswer DownloadFirmware(const uint8_t* image, DWORD size) const;

    const SimConfig& m_config;
    std::vector<TemplateSlot> m_slots;
    SlotStore m_store;  // empty: the slots live in memory only
    std::optional<EnrollmentState> m_enrollment;
    std::optional<LastCapture> m_lastCapture;
    std::optional<uint32_t> m_acceptedFinger;  // finger of the last accepted capture
    std::map<DWORD, uint8_t> m_statusOverrides;
};

}  // namespace qorsim::detail
