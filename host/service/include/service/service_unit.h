// One biometric unit as the Windows biometric service runs it, in the order of
// its documentation (service-sequences.md beside the design): built from the
// device's configuration (Attach, PipelineInit with the database opened or
// created between the storage's and the engine's), activated when its first
// session opens and deactivated when its last closes, the client operations on
// the unit's control thread, cancel and power events from any thread, and the
// teardown (PipelineCleanup, Detach) at service stop or device removal,
// whether or not a session ever opened the unit.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/pipeline.h"
#include "host/unique_handle.h"
#include "service/control_thread.h"
#include "service/life_lock.h"
#include "service/outcomes.h"
#include "service/unit_configuration.h"
#include "wbf.h"

namespace qorservice {

// Told of every slot call with the slot's name and its result, on the thread
// that made it (tests record the order).
using SlotObserver = std::function<void(const char* slot, HRESULT result)>;

enum class Component { Sensor, Engine, Storage };
enum class EnrollKind { Plain, Authenticated };
enum class TeardownReason {
    ServiceStop,    // a capture still outstanding is cancelled and finished first
    DeviceRemoval,  // the device is gone: an outstanding capture is never finished
};

class ServiceUnit {
  public:
    // The adapters' tables must stay loaded while the unit lives.
    ServiceUnit(const qorhost::AdapterTables& tables, qorhost::UniqueHandle device,
                UnitConfiguration configuration, SlotObserver observer = {});
    // Tears the unit down (as at service stop) unless that was done.
    ~ServiceUnit();
    ServiceUnit(const ServiceUnit&) = delete;
    ServiceUnit& operator=(const ServiceUnit&) = delete;

    // Attach (sensor, engine, storage), StoragePipelineInit, the database
    // opened (created only when that fails and AutoCreate is set), then
    // EnginePipelineInit, SensorPipelineInit and SetMode. A failure names its
    // slot in `failedSlot` and leaves the unit to be torn down.
    HRESULT Create(const char** failedSlot = nullptr);

    // Sessions: the first open activates the unit (storage, engine, sensor) on
    // the control thread, the last close deactivates it (sensor, engine,
    // storage). An enrollment left open by the last session is discarded.
    HRESULT OpenSession();
    HRESULT CloseSession();
    unsigned Sessions() const;

    // --- Client operations, each on the control thread; every one needs an
    // open session (else WINBIO_E_INVALID_DEVICE_STATE).
    EnrollBeginOutcome EnrollBegin(const WINBIO_IDENTITY& subject,
                                   WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                   EnrollKind kind = EnrollKind::Plain);
    EnrollCaptureOutcome EnrollCapture();
    EnrollCommitOutcome EnrollCommit(const std::vector<uint8_t>& payload = {});
    HRESULT EnrollDiscard();
    IdentifyOutcome Identify();
    VerifyOutcome Verify(const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor);
    AuthenticatedOutcome IdentifyAuthenticated(const std::array<uint8_t, 32>& nonce);
    // A WILDCARD identity with WINBIO_SUBTYPE_ANY deletes every template.
    HRESULT DeleteTemplate(const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor);
    // The records of `identity` (QueryBySubject and the cursor).
    RecordsOutcome EnumerateEnrollments(const WINBIO_IDENTITY& identity);
    // Every record (QueryByContent of any finger and the cursor).
    RecordsOutcome ListRecords();
    ControlOutcome ControlUnit(Component component, bool privileged, ULONG code,
                               const std::vector<uint8_t>& send, size_t receiveSize);
    // The privileged requests of the sensor and the engine, as the host's
    // vendor requests (control_requests.h) send them.
    qorhost::PrivilegedChannel Privileged();
    HRESULT QuerySensorStatus(WINBIO_SENSOR_STATUS* status);
    HRESULT ResetSensor();
    // The unit's database erased with its configured id. No client operation
    // of the service erases: this is the administrator's, as the command line
    // runs it; the unit has no database afterwards.
    HRESULT EraseDatabase();

    // --- From any thread.
    // A client's WinBioCancel: ends the operation running, and the capture it
    // waits for; with no operation running it changes nothing.
    HRESULT Cancel();
    // The power event told to the sensor, engine and storage on the caller's
    // thread, racing whatever the control thread does.
    PowerOutcome NotifyPowerChange(ULONG powerEvent);
    // The system pool's idle mode: while the unit is active and no request
    // runs, the control thread starts captures of its own.
    void SetIdleCaptures(bool on);
    // Service stop or device removal; the unit is unusable afterwards.
    void Teardown(TeardownReason reason = TeardownReason::ServiceStop);

  private:
    struct Enrollment {
        WINBIO_IDENTITY subject = {};
        WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    };

    HRESULT Call(const char* slot, HRESULT result) const;
    WINBIO_PIPELINE* P() { return m_pipeline.Get(); }
    const WINBIO_SENSOR_INTERFACE& Sensor() const { return *m_tables.sensor; }
    const WINBIO_ENGINE_INTERFACE& Engine() const { return *m_tables.engine; }
    const WINBIO_STORAGE_INTERFACE& Storage() const { return *m_tables.storage; }

    // Life cycle steps (service_lifecycle.cpp).
    HRESULT AttachAll(const char** failedSlot);
    HRESULT OpenOrCreateDatabase(const char** failedSlot);
    HRESULT ActivateAll();
    void DeactivateAll();
    void TeardownOnControlThread(TeardownReason reason);

    // Runs a client operation on the control thread: none before the unit is
    // created or after its teardown, none without a session; an idle capture
    // outstanding is ended first.
    template <typename Outcome, typename Work>
    Outcome Operation(Work&& work);
    bool BeginOperation();
    void EndOperation();

    // Identify and verify (service_matching.cpp): the capture cycle for
    // `purpose`, then `engineCall(outcome)` as the slot `engineSlot`.
    template <typename Outcome, typename EngineCall>
    Outcome Match(WINBIO_BIR_PURPOSE purpose, const char* engineSlot, EngineCall&& engineCall);

    // The capture cycle (service_capture.cpp).
    CaptureOutcome CaptureCycle(WINBIO_BIR_PURPOSE purpose);
    void IdleWork();
    void EndIdleCapture(bool finish);
    void ClearContexts(bool sensor);
    void AbortEnrollment();

    // The cursor over the result set of the last query (service_records.cpp).
    RecordsOutcome ReadResultSet(HRESULT queried);

    qorhost::AdapterTables m_tables;
    qorhost::Pipeline m_pipeline;
    UnitConfiguration m_configuration;
    SlotObserver m_observer;

    // Cancel and power calls hold it shared; Detach holds it alone.
    mutable LifeLock m_lifeMutex;
    bool m_sensorAttached = false;
    bool m_engineAttached = false;
    bool m_storageAttached = false;
    bool m_created = false;
    bool m_tornDown = false;

    // Sessions and the activation; changed on the control thread only.
    unsigned m_sessions = 0;
    bool m_active = false;
    std::optional<Enrollment> m_enrollment;

    // What Cancel looks at, shared with other threads.
    mutable std::mutex m_captureMutex;
    bool m_operationRunning = false;
    bool m_cancelRequested = false;
    bool m_captureOutstanding = false;  // a client's capture waits
    bool m_idleCaptureOutstanding = false;
    bool m_idleCaptures = false;

    std::unique_ptr<ControlThread> m_control;
};

}  // namespace qorservice
