// A strict, faithful simulation of the match-on-chip sensor and its driver,
// reached through a device HANDLE of the platform stand-in. Test and demo tool:
// never linked into an adapter.
//
// Thread safety: every public member may be called from any thread; the
// simulator completes pending captures from its own thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wbf.h"

namespace qorsim {

using IdentityValue = std::array<uint8_t, 32>;
using HostUuid = std::array<uint8_t, 16>;
using DeviceKey = std::array<uint8_t, 32>;

struct SimConfig {
    uint8_t enrollCount = 13;   // as GETENROLLNUM reports it; the engine takes one sample fewer
    uint8_t slotCount = 10;     // template slots on the chip
    bool hostUuidFlag = false;  // template table entries carry the enrolling host (52 bytes)
    HostUuid hostUuid = {0x51, 0x6f, 0x72, 0x48, 0x6f, 0x73, 0x74, 0x00,
                         0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // Formats listed in the attributes answer (the answer has room for one entry;
    // SupportedFormatEntries reports the full count).
    std::vector<WINBIO_REGISTERED_FORMAT> supportedFormats = {{0x001B, 0x0401}};
    uint8_t secureConnectionMode = 0;      // NOTIFYSENSORMODE answer
    std::string version = "QorSim 1.0.0";  // GETVERSION answer (32 bytes, zero padded)
    uint32_t identifyTimeMs = 120;
    uint32_t verifyTimeMs = 95;
    DeviceKey deviceKey = {};  // key of the authentication value (HMAC-SHA-256)
    // Optional requests this chip does not know (answered with ERROR_INVALID_FUNCTION).
    bool getEnrollNumUnsupported = false;
    bool deleteAllUnsupported = false;
    bool notifySensorModeUnsupported = false;
    bool getFwTemplateUnsupported = false;
};

struct TemplateSlot {
    bool inUse = false;
    uint8_t kind = 0;       // 0 SID, 1 secure identifier, 2 GUID
    uint8_t subFactor = 0;  // finger
    IdentityValue identity = {};
    HostUuid hostUuid = {};  // enrolling host
    uint32_t finger = 0;     // hidden finger signature the matcher compares

    bool operator==(const TemplateSlot&) const = default;
};

enum class CaptureKind { Good, Bad, NoData };
struct ScriptedCapture {
    CaptureKind kind = CaptureKind::Good;
    uint32_t finger = 0;  // for Good
};

// The chip's enrollment in progress, as a test sees it.
struct EnrollmentState {
    bool authenticated = false;          // begun with ENROLLBEGINAUTH
    std::array<uint8_t, 32> nonce = {};  // the nonce handed out (authenticated only)
    uint32_t samples = 0;                // accepted enrollment samples so far
    std::optional<uint32_t> finger;      // finger of the enrollment's samples, once known
};

struct JournalEntry {
    DWORD code = 0;
    std::vector<uint8_t> input;
    DWORD outputSize = 0;
    bool overlapped = false;
};

// Where a chip keeps its template slots across runs. Called, under the
// simulator's lock, with the slots a change would leave, before the chip takes
// them: 0 lets the change happen, a Win32 error refuses it (the chip stays as it
// was and the request fails with that error). It must not call the simulator.
using SlotStore = std::function<DWORD(const std::vector<TemplateSlot>& slots)>;

class SimulatedSensor {
  public:
    explicit SimulatedSensor(SimConfig config = {});
    // A chip that starts with `slots` (config.slotCount entries, else
    // std::invalid_argument) and writes every change of them through `store`.
    SimulatedSensor(SimConfig config, std::vector<TemplateSlot> slots, SlotStore store);
    ~SimulatedSensor();
    SimulatedSensor(const SimulatedSensor&) = delete;
    SimulatedSensor& operator=(const SimulatedSensor&) = delete;

    // A new device handle onto this sensor; close it with CloseHandle before the
    // simulator is destroyed.
    HANDLE Open();

    // --- Captures: a capture request stays pending until a finger is presented.
    // Completes the pending capture (or the next one) with a good capture of `finger`.
    void Touch(uint32_t finger);
    void PresentBadCapture();
    void PresentNoData();
    // Captures presented in order to the following capture requests, as they come.
    void QueueCaptures(const std::vector<ScriptedCapture>& script);
    // Whatever was presented and no capture has taken is gone, as a finger lifted
    // from the sensor before any capture ran.
    void LiftFinger();
    // True once a capture request is pending (waits up to `timeout`).
    bool WaitForPendingCapture(std::chrono::milliseconds timeout);
    // True once a request's answer is ready but its completion is held back by
    // CompleteLater (waits up to `timeout`); the caller's buffer is still untouched.
    bool WaitForHeldCompletion(std::chrono::milliseconds timeout);

    // --- Chip state.
    // Puts `entry` in `slot` (std::out_of_range beyond the chip). 0, or the
    // store's Win32 error when it refused the change (the slot is then unchanged).
    DWORD SeedTemplate(size_t slot, const TemplateSlot& entry);
    std::vector<TemplateSlot> Templates() const;
    // Status byte the chip puts in its next answer to `code` (ACCEPTSAMPLE,
    // IDENTIFYFEATURE, IDENTIFYAUTH, CHECKFORDUPLICATE), instead of the matcher's.
    void OverrideNextStatus(DWORD code, uint8_t status);
    // The enrollment in progress on the chip, if any.
    std::optional<EnrollmentState> CurrentEnrollment() const;
    // The authentication value the chip computes: HMAC-SHA-256(device key,
    // nonce || secure identity).
    std::array<uint8_t, 32> ExpectedAuthentication(const uint8_t* nonce, size_t nonceSize,
                                                   const IdentityValue& secureId) const;

    // --- Fault injection, per request code.
    void FailNext(DWORD code, DWORD win32Error, uint32_t count = 1);
    void AnswerShort(DWORD code, DWORD bytes, uint32_t count = 1);
    // The `n`th request from now (1 = the next), whatever its code, fails with
    // `win32Error` / answers with at most `bytes` bytes. Counted like the
    // journal: every request that reaches the driver, refused ones too; so a
    // test counts a flow's requests once and then fails each in turn.
    void FailRequest(uint32_t n, DWORD win32Error);
    void AnswerRequestShort(uint32_t n, DWORD bytes);
    // The next `count` answers to `code` succeed with their bytes written as usual
    // but report `bytes` as the byte count, even beyond the output buffer: a
    // driver the adapters must bound.
    void ReportLarger(DWORD code, DWORD bytes, uint32_t count = 1);
    // Completes the next `count` requests after `delay`, from the simulator's
    // thread; their answers reach the caller's buffer only then.
    void CompleteLater(DWORD code, std::chrono::milliseconds delay, uint32_t count = 1);

    // --- Journal of the requests that reached the driver: every one since the
    // last clear, up to the newest 65536 (at least the newest 32768 beyond that).
    std::vector<JournalEntry> Journal() const;
    size_t CountRequests(DWORD code) const;
    void ClearJournal();

    const SimConfig& Config() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qorsim
