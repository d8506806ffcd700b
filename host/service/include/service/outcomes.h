// What the service's client operations answer: the result a client sees, the
// slot that gave it, and what the adapters handed back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/capture_cycle.h"
#include "host/control_requests.h"
#include "host/sensor_status.h"
#include "wbf.h"

namespace qorservice {

// A capture cycle: StartCapture, the wait on its event, FinishCapture and
// PushDataToEngine; where it stopped and with what.
using CaptureOutcome = qorhost::CaptureOutcome;

// One sample of an enrollment. `result` is S_OK when the engine has all it
// needs, WINBIO_I_MORE_DATA when it wants more, WINBIO_E_BAD_CAPTURE when the
// sample was refused (the enrollment goes on), any other error when the
// enrollment was aborted.
struct EnrollCaptureOutcome : CaptureOutcome {
    bool enrollmentOpen = false;  // after the sample
};

struct EnrollBeginOutcome {
    const char* stage = "";
    HRESULT result = S_OK;
    std::optional<std::array<uint8_t, 32>> nonce;  // the chip's, for an authenticated begin
};

struct EnrollCommitOutcome {
    const char* stage = "";
    HRESULT result = S_OK;
    bool isNewTemplate = false;
    WINBIO_IDENTITY duplicateOf = {};  // who holds the finger, when it is held
    WINBIO_BIOMETRIC_SUBTYPE duplicateSubFactor = 0;
    bool enrollmentOpen = false;  // a failed commit may be committed again
};

struct IdentifyOutcome : CaptureOutcome {
    WINBIO_IDENTITY identity = {};
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
};

struct VerifyOutcome : CaptureOutcome {
    bool match = false;
};

struct AuthenticatedOutcome : IdentifyOutcome {
    std::vector<uint8_t> authentication;  // copied from the engine's buffer
};

struct StoredRecord {
    WINBIO_IDENTITY identity = {};
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    std::vector<uint8_t> payload;
};

struct RecordsOutcome {
    HRESULT result = S_OK;
    std::vector<StoredRecord> records;
};

// A control-unit request and a power event as each adapter took it: the
// host's own outcomes.
using ControlOutcome = qorhost::ControlOutcome;
using PowerOutcome = qorhost::PowerOutcome;

}  // namespace qorservice
