/*
 * Walks a pipeline's sensor and engine tables slot by slot and hands each measured call to the
 * caller's hook as a closure. Queries come first, then identification, verification, enrollment
 * and last a deactivation and reactivation, with a small state object carrying the identity
 * between stages. The hook sees the results; the tour ignores them and goes on after a failed
 * slot. Finger, waits and cancels stay outside the hook. StartCapture, FinishCapture and
 * PushDataToEngine each reach the hook five times in one tour, so a hook that sums by slot name
 * must expect repeats.
 */
#include "slot_tour.h"

#include <array>
#include <cstdint>

#include "foundation/ioctl_codes.h"

namespace slottour {
namespace {

// Limit for one capture. The tour waits for five of them, so a sensor that completes none costs 5
// x 5 s = 25 s of waiting.
constexpr DWORD kCaptureWaitMs = 5000;

// What a hook-free caller needs from one slot call to the next.
struct TourState {
    // Shared output of the slots that report a reject detail; a later call overwrites it and
    // nothing in the tour reads it.
    WINBIO_REJECT_DETAIL reject = 0;
    // Filled by the identification slots, then used as the claimed identity in Verification and,
    // as a copy, in CommitEnrollment. It stays zeroed if no identification writes it.
    WINBIO_IDENTITY identity{};
    WINBIO_BIOMETRIC_SUBTYPE subFactor = WINBIO_SUBTYPE_ANY;
};

// Lives for one RunSlotTour call. It refers to the caller's finger function, hook and interface
// tables without copying them, so they must outlive it.
class Tour {
  public:
    // The pipeline and both of its interface pointers must be non-null, as they are dereferenced
    // here. m_p is declared ahead of the references and so is initialised first, which m_sensor
    // and m_engine depend on.
    Tour(const TourSetting& setting, const SlotHook& hook)
        : m_p(setting.pipeline),
          m_sensor(*m_p->SensorInterface),
          m_engine(*m_p->EngineInterface),
          m_presentFinger(setting.presentFinger),
          m_hook(hook) {}

    // Identification must come before Verification, which checks against the identity it found.
    // Lifecycle goes last because it clears and cleans up what the earlier stages work with.
    void Run() {
        SensorQueries();
        EngineQueries();
        Identification();
        Verification();
        SecureAndAuthenticatedIdentification();
        Enrollment();
        Lifecycle();
    }

  private:
    // The closures capture locals of the calling stage by reference, so the hook must run `call`
    // before it returns and must not keep it. If the hook skips it, the outputs keep their start
    // values.
    void Sensor(const char* slot, const std::function<HRESULT()>& call) {
        m_hook("sensor", slot, call);
    }
    void Engine(const char* slot, const std::function<HRESULT()>& call) {
        m_hook("engine", slot, call);
    }

    // As the service waits for a capture; a capture that never comes is cancelled.
    void Wait(LPOVERLAPPED overlapped) {
        // With no overlapped, or one without an event, there is nothing to wait on, and
        // FinishCapture is called straight away.
        if (overlapped != nullptr && overlapped->hEvent != nullptr &&
            WaitForSingleObject(overlapped->hEvent, kCaptureWaitMs) != WAIT_OBJECT_0) {
            // Cancel goes directly to the table, so the hook does not see it. There is no second
            // wait: FinishCapture follows and has to cope with the cancelled capture.
            m_sensor.Cancel(m_p);
        }
    }

    // A finger, StartCapture, the wait, FinishCapture; `export` adds
    // ExportSensorData before the sample goes to the engine.
    void Capture(WINBIO_BIR_PURPOSE purpose, bool exportSample) {
        // Runs outside the hook, so its cost is not charged to StartCapture.
        m_presentFinger();
        // Declared outside the closure because Wait needs it after the hook has returned.
        LPOVERLAPPED overlapped = nullptr;
        Sensor("StartCapture", [&] { return m_sensor.StartCapture(m_p, purpose, &overlapped); });
        Wait(overlapped);
        Sensor("FinishCapture", [&] { return m_sensor.FinishCapture(m_p, &m_state.reject); });
        if (exportSample) {
            Sensor("ExportSensorData", [&] {
                PWINBIO_BIR sample = nullptr;
                SIZE_T size = 0;
                return m_sensor.ExportSensorData(m_p, &sample, &size);
            });
        }
        Sensor("PushDataToEngine", [&] {
            return m_sensor.PushDataToEngine(m_p, purpose, WINBIO_DATA_FLAG_RAW, &m_state.reject);
        });
    }

    // Both adapters have the same two control slots with one signature, so a single closure serves
    // all four calls and picks its function pointer from `engine` and the slot name.
    void Control(bool engine) {
        const char* slots[] = {"ControlUnit", "ControlUnitPrivileged"};
        for (const char* slot : slots) {
            // Compares pointers, not text. This works because `slot` is copied out of the same
            // array, so it equals slots[1] in the second round alone.
            const bool privileged = slot == slots[1];
            const auto call = [&] {
                std::array<UCHAR, 64> receive{};
                SIZE_T received = 0;
                ULONG status = 0;
                const PIBIO_CONTROL_UNIT_FN fn =
                    engine ? (privileged ? m_engine.ControlUnitPrivileged : m_engine.ControlUnit)
                           : (privileged ? m_sensor.ControlUnitPrivileged : m_sensor.ControlUnit);
                return fn(m_p, IOCTL_VENDOR_GETVERSION, nullptr, 0, receive.data(), receive.size(),
                          &received, &status);
            };
            engine ? Engine(slot, call) : Sensor(slot, call);
        }
    }

    void SensorQueries() {
        Sensor("QueryStatus", [&] {
            WINBIO_SENSOR_STATUS status = 0;
            return m_sensor.QueryStatus(m_p, &status);
        });
        Sensor("Reset", [&] { return m_sensor.Reset(m_p); });
        Sensor("SetMode", [&] { return m_sensor.SetMode(m_p, WINBIO_SENSOR_BASIC_MODE); });
        Sensor("SetIndicatorStatus",
               [&] { return m_sensor.SetIndicatorStatus(m_p, WINBIO_INDICATOR_OFF); });
        Sensor("GetIndicatorStatus", [&] {
            WINBIO_INDICATOR_STATUS status = 0;
            return m_sensor.GetIndicatorStatus(m_p, &status);
        });
        Sensor("QueryExtendedInfo", [&] {
            WINBIO_EXTENDED_SENSOR_INFO info{};
            return m_sensor.QueryExtendedInfo(m_p, &info, sizeof info);
        });
        Sensor("QueryCalibrationFormats", [&] {
            std::array<WINBIO_UUID, 4> formats{};
            SIZE_T count = 0;
            return m_sensor.QueryCalibrationFormats(m_p, formats.data(), formats.size(), &count);
        });
        Sensor("SetCalibrationFormat", [&] {
            WINBIO_UUID format{};
            return m_sensor.SetCalibrationFormat(m_p, &format);
        });
        Sensor("AcceptCalibrationData", [&] {
            std::array<UCHAR, 8> data{};
            return m_sensor.AcceptCalibrationData(m_p, data.data(), data.size());
        });
        Sensor("AsyncImportRawBuffer", [&] {
            std::array<UCHAR, 8> raw{};
            PUCHAR result = nullptr;
            SIZE_T size = 0;
            return m_sensor.AsyncImportRawBuffer(m_p, raw.data(), raw.size(), &result, &size);
        });
        Sensor("AsyncImportSecureBuffer", [&] {
            std::array<UCHAR, 8> metadata{};
            PUCHAR result = nullptr;
            SIZE_T size = 0;
            return m_sensor.AsyncImportSecureBuffer(m_p, GUID{}, metadata.data(), metadata.size(),
                                                    &result, &size);
        });
        Sensor("QueryPrivateSensorType", [&] {
            std::array<UCHAR, 64> info{};
            SIZE_T size = 0;
            return m_sensor.QueryPrivateSensorType(m_p, info.data(), info.size(), &size);
        });
        Sensor("ConnectSecure", [&] {
            // The first field is the structure's own size; sizeof can name the variable inside its
            // initialiser because the operand is not evaluated.
            const WINBIO_SECURE_CONNECTION_PARAMS params{sizeof params, 1, 0};
            PWINBIO_SECURE_CONNECTION_DATA data = nullptr;
            return m_sensor.ConnectSecure(m_p, &params, &data);
        });
        // Nothing waits on `wake`: FinishNotifyWake is called next whatever StartNotifyWake
        // returned, so it must return by itself for the tour to go on.
        LPOVERLAPPED wake = nullptr;
        Sensor("StartNotifyWake", [&] { return m_sensor.StartNotifyWake(m_p, &wake); });
        Sensor("FinishNotifyWake", [&] {
            WINBIO_REASON reason = 0;
            return m_sensor.FinishNotifyWake(m_p, &reason);
        });
        Sensor("NotifyPowerChange", [&] { return m_sensor.NotifyPowerChange(m_p, 4); });
        Control(false);
        LPOVERLAPPED overlapped = nullptr;
        Sensor("StartCaptureEx", [&] {
            std::array<UCHAR, 32> nonce{};
            return m_sensor.StartCaptureEx(m_p, WINBIO_PURPOSE_IDENTIFY, nonce.data(), nonce.size(),
                                           0, &overlapped);
        });
        // A capture that did start is cancelled at once. No finger comes for it, and it would
        // otherwise still be outstanding when Capture starts the next one.
        if (overlapped != nullptr) {
            m_sensor.Cancel(m_p);
        }
    }

    // Runs before the first PushDataToEngine, so slots such as IdentifyAll are called here without
    // a sample from the tour.
    void EngineQueries() {
        Engine("QueryPreferredFormat", [&] {
            WINBIO_REGISTERED_FORMAT standard{};
            WINBIO_UUID vendor{};
            return m_engine.QueryPreferredFormat(m_p, &standard, &vendor);
        });
        Engine("QueryIndexVectorSize", [&] {
            SIZE_T count = 0;
            return m_engine.QueryIndexVectorSize(m_p, &count);
        });
        Engine("QueryHashAlgorithms", [&] {
            SIZE_T count = 0;
            SIZE_T size = 0;
            PUCHAR algorithms = nullptr;
            return m_engine.QueryHashAlgorithms(m_p, &count, &size, &algorithms);
        });
        Engine("SetHashAlgorithm", [&] {
            std::array<UCHAR, 10> oid{};
            return m_engine.SetHashAlgorithm(m_p, oid.size(), oid.data());
        });
        Engine("QuerySampleHint", [&] {
            SIZE_T hint = 0;
            return m_engine.QuerySampleHint(m_p, &hint);
        });
        Engine("QueryExtendedInfo", [&] {
            WINBIO_EXTENDED_ENGINE_INFO info{};
            return m_engine.QueryExtendedInfo(m_p, &info, sizeof info);
        });
        Engine("SetAccountPolicy", [&] { return m_engine.SetAccountPolicy(m_p, nullptr, 0); });
        Engine("CreateKey", [&] {
            std::array<UCHAR, 32> key{};
            std::array<UCHAR, 32> keyId{};
            SIZE_T size = 0;
            return m_engine.CreateKey(m_p, key.data(), key.size(), keyId.data(), keyId.size(),
                                      &size);
        });
        Engine("AcceptPrivateSensorTypeInfo", [&] {
            std::array<UCHAR, 8> info{};
            return m_engine.AcceptPrivateSensorTypeInfo(m_p, info.data(), info.size());
        });
        Engine("SelectCalibrationFormat", [&] {
            WINBIO_UUID format{};
            WINBIO_UUID selected{};
            SIZE_T maxSize = 0;
            return m_engine.SelectCalibrationFormat(m_p, &format, 1, &selected, &maxSize);
        });
        Engine("QueryCalibrationData", [&] {
            BOOLEAN repeat = FALSE;
            std::array<UCHAR, 8> data{};
            // Goes in as the capacity, 8, and is passed by address so that the slot can return a
            // length; the last argument repeats the limit.
            SIZE_T size = data.size();
            return m_engine.QueryCalibrationData(m_p, &repeat, data.data(), &size, data.size());
        });
        Engine("RefreshCache", [&] { return m_engine.RefreshCache(m_p); });
        Engine("SetEnrollmentSelector", [&] { return m_engine.SetEnrollmentSelector(m_p, 0); });
        Engine("IdentifyAll", [&] {
            SIZE_T count = 0;
            PVOID presences = nullptr;
            return m_engine.IdentifyAll(m_p, &count, &presences);
        });
        Engine("Reserved_1", [&] {
            WINBIO_IDENTITY identity{};
            return m_engine.Reserved_1(m_p, &identity);
        });
        Engine("NotifyPowerChange", [&] { return m_engine.NotifyPowerChange(m_p, 4); });
        Control(true);
    }

    // This is the one capture with the export, so ExportSensorData is reached once.
    // ExportEngineData is called between the push and the matching, while the engine has the
    // sample.
    void Identification() {
        Capture(WINBIO_PURPOSE_IDENTIFY, true);
        Engine("ExportEngineData", [&] {
            PWINBIO_BIR sample = nullptr;
            SIZE_T size = 0;
            return m_engine.ExportEngineData(m_p, WINBIO_DATA_FLAG_RAW, &sample, &size);
        });
        Engine("IdentifyFeatureSet", [&] {
            PUCHAR payload = nullptr;
            SIZE_T payloadSize = 0;
            PUCHAR hash = nullptr;
            SIZE_T hashSize = 0;
            return m_engine.IdentifyFeatureSet(m_p, &m_state.identity, &m_state.subFactor, &payload,
                                               &payloadSize, &hash, &hashSize, &m_state.reject);
        });
    }

    // Takes a new capture instead of relying on the sample already used for identification. The
    // match flag stays local, so a mismatch does not change the rest of the tour.
    void Verification() {
        Capture(WINBIO_PURPOSE_VERIFY, false);
        Engine("VerifyFeatureSet", [&] {
            BOOLEAN match = FALSE;
            PUCHAR payload = nullptr;
            SIZE_T payloadSize = 0;
            PUCHAR hash = nullptr;
            SIZE_T hashSize = 0;
            return m_engine.VerifyFeatureSet(m_p, &m_state.identity, m_state.subFactor, &match,
                                             &payload, &payloadSize, &hash, &hashSize,
                                             &m_state.reject);
        });
    }

    // One capture for each of the two calls, so neither depends on what the other left of the
    // sample. Both can write the shared identity, and the later one to do so decides what
    // CommitEnrollment is given.
    void SecureAndAuthenticatedIdentification() {
        Capture(WINBIO_PURPOSE_IDENTIFY, false);
        Engine("IdentifyFeatureSetSecure", [&] {
            std::array<UCHAR, 32> nonce{};
            std::array<UCHAR, 32> keyId{};
            PUCHAR authorization = nullptr;
            SIZE_T size = 0;
            return m_engine.IdentifyFeatureSetSecure(
                m_p, nonce.data(), nonce.size(), keyId.data(), keyId.size(), &m_state.identity,
                &m_state.subFactor, &m_state.reject, &authorization, &size);
        });
        Capture(WINBIO_PURPOSE_IDENTIFY, false);
        Engine("IdentifyFeatureSetAuthenticated", [&] {
            std::array<UCHAR, 32> nonce{};
            PUCHAR authentication = nullptr;
            SIZE_T size = 0;
            return m_engine.IdentifyFeatureSetAuthenticated(
                m_p, nonce.data(), nonce.size(), &m_state.identity, &m_state.subFactor,
                &m_state.reject, &authentication, &size);
        });
    }

    // Starts an enrollment through each of the two create slots. The first is discarded before the
    // second starts, so they do not overlap. The second takes one capture, and the status, hash
    // and duplicate calls must come before its discard, as they ask about an enrollment in
    // progress.
    void Enrollment() {
        Engine("CreateEnrollmentAuthenticated", [&] {
            PUCHAR nonce = nullptr;
            SIZE_T size = 0;
            return m_engine.CreateEnrollmentAuthenticated(m_p, &nonce, &size);
        });
        Engine("DiscardEnrollment", [&] { return m_engine.DiscardEnrollment(m_p); });
        Engine("CreateEnrollment", [&] { return m_engine.CreateEnrollment(m_p); });
        Engine("SetEnrollmentParameters", [&] {
            WINBIO_EXTENDED_ENROLLMENT_PARAMETERS parameters{sizeof parameters, 3};
            return m_engine.SetEnrollmentParameters(m_p, &parameters);
        });
        Capture(WINBIO_PURPOSE_ENROLL, false);
        Engine("UpdateEnrollment", [&] { return m_engine.UpdateEnrollment(m_p, &m_state.reject); });
        Engine("GetEnrollmentStatus",
               [&] { return m_engine.GetEnrollmentStatus(m_p, &m_state.reject); });
        Engine("QueryExtendedEnrollmentStatus", [&] {
            WINBIO_EXTENDED_ENROLLMENT_STATUS status{};
            return m_engine.QueryExtendedEnrollmentStatus(m_p, &status, sizeof status);
        });
        Engine("GetEnrollmentHash", [&] {
            PUCHAR hash = nullptr;
            SIZE_T size = 0;
            return m_engine.GetEnrollmentHash(m_p, &hash, &size);
        });
        Engine("CheckForDuplicate", [&] {
            // Kept local so that a duplicate reported here does not replace the tour's identity.
            WINBIO_IDENTITY duplicateOf{};
            WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
            BOOLEAN duplicate = FALSE;
            return m_engine.CheckForDuplicate(m_p, &duplicateOf, &subFactor, &duplicate);
        });
        Engine("DiscardEnrollment", [&] { return m_engine.DiscardEnrollment(m_p); });
        // Refused with no enrollment in progress: the chip's templates stay as they are.
        Engine("CommitEnrollment", [&] {
            // A copy, so nothing written through the pointer reaches the shared identity.
            WINBIO_IDENTITY identity = m_state.identity;
            return m_engine.CommitEnrollment(m_p, &identity, 3, nullptr, 0);
        });
    }

    // The pipeline slots in the order the service calls them between two
    // operations; the unit is left active.
    void Lifecycle() {
        // The engine goes first for ClearContext and Deactivate; cleanup, init and activation
        // start with the sensor. Ending with both Activate calls lets the caller run the tour
        // again on the same pipeline.
        Engine("ClearContext", [&] { return m_engine.ClearContext(m_p); });
        Sensor("ClearContext", [&] { return m_sensor.ClearContext(m_p); });
        Engine("Deactivate", [&] { return m_engine.Deactivate(m_p); });
        Sensor("Deactivate", [&] { return m_sensor.Deactivate(m_p); });
        Sensor("PipelineCleanup", [&] { return m_sensor.PipelineCleanup(m_p); });
        Engine("PipelineCleanup", [&] { return m_engine.PipelineCleanup(m_p); });
        Sensor("PipelineInit", [&] { return m_sensor.PipelineInit(m_p); });
        Engine("PipelineInit", [&] { return m_engine.PipelineInit(m_p); });
        Sensor("Activate", [&] { return m_sensor.Activate(m_p); });
        Engine("Activate", [&] { return m_engine.Activate(m_p); });
    }

    WINBIO_PIPELINE* m_p;
    const WINBIO_SENSOR_INTERFACE& m_sensor;
    const WINBIO_ENGINE_INTERFACE& m_engine;
    // Refers into the caller's TourSetting. The function must not be empty, as an empty
    // std::function throws when Capture calls it.
    const std::function<void()>& m_presentFinger;
    const SlotHook& m_hook;
    TourState m_state;
};

}  // namespace

void RunSlotTour(const TourSetting& setting, const SlotHook& hook) {
    // The Tour is a temporary that ends with this statement, so its references do not outlive the
    // arguments. An exception from the hook passes through and skips the remaining slots,
    // Lifecycle's reactivation included.
    Tour(setting, hook).Run();
}

}  // namespace slottour
