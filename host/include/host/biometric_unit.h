// One biometric unit in the host's older order (attach and activate per
// adapter, captures and the engine's operations called one by one), which the
// sweeps still use. The service's documented order is the service model's
// (host/service/): new callers use that.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/capture_cycle.h"
#include "host/pipeline.h"
#include "wbf.h"

namespace qorhost {

struct IdentifyOutcome {
    HRESULT result = S_OK;
    WINBIO_IDENTITY identity = {};
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    WINBIO_REJECT_DETAIL rejectDetail = 0;
};

struct VerifyOutcome {
    HRESULT result = S_OK;
    bool match = false;
    WINBIO_REJECT_DETAIL rejectDetail = 0;
};

struct AuthenticatedOutcome {
    HRESULT result = S_OK;
    WINBIO_IDENTITY identity = {};
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    WINBIO_REJECT_DETAIL rejectDetail = 0;
    std::vector<uint8_t> authentication;  // copied from the engine's buffer
};

class BiometricUnit {
  public:
    // Takes the pipeline; the adapters' tables must stay loaded while the unit lives.
    explicit BiometricUnit(qorhost::Pipeline& pipeline);
    // Deactivates and detaches whatever was attached.
    ~BiometricUnit();
    BiometricUnit(const BiometricUnit&) = delete;
    BiometricUnit& operator=(const BiometricUnit&) = delete;

    // Attaches the sensor, engine and (if present) storage adapter in that order, then
    // activates them. Stops at the first failure and names the slot in `failedSlot`.
    HRESULT Open(const char** failedSlot);
    // Activates the three adapters again (the service model activates only at a
    // unit's first session).
    HRESULT Activate(const char** failedSlot);

    // StartCapture, the wait on its event, FinishCapture and PushDataToEngine.
    // A capture that does not complete within `timeout` is cancelled.
    CaptureOutcome Capture(WINBIO_BIR_PURPOSE purpose,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

    IdentifyOutcome Identify();
    VerifyOutcome Verify(const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor);
    AuthenticatedOutcome IdentifyAuthenticated(const std::array<uint8_t, 32>& nonce);

    WINBIO_PIPELINE* Pipeline() { return m_pipeline.Get(); }

  private:
    void Close();

    qorhost::Pipeline& m_pipeline;
    bool m_sensorAttached = false;
    bool m_engineAttached = false;
    bool m_storageAttached = false;
};

}  // namespace qorhost
