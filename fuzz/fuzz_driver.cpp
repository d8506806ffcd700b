// fuzz_driver: a driver that answers every request of a session from the fuzz
// input (bytes, byte counts past the buffer, errors, at once or later), while
// the input also picks the session's steps: the sensor and engine slots from
// Attach to the commit of an enrollment, the control units, and the storage
// slots that talk to the chip.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_session_ops.h"
#include "foundation/ioctl_codes.h"
#include "support/adapter_tables.h"
#include "support/answer_script.h"
#include "support/answering_driver.h"
#include "support/record_steps.h"
#include "support/fuzz_folder.h"
#include "support/fuzz_input.h"
#include "support/identity_script.h"

namespace {

constexpr int kMaximumSteps = 64;
constexpr size_t kMaximumControlBuffer = 64;

// ControlUnit uses a byte below 13, the length of this table, as an index here; 13 to 255 make it
// take a raw 32-bit code from the input instead. Adding an entry moves that boundary and changes
// what existing inputs mean. The closing 0 is tried as a code too.
constexpr DWORD kControlCodes[] = {IOCTL_VENDOR_INFORMNSENSORIMAGESIZE,
                                   IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE,
                                   IOCTL_VENDOR_GETVERSION,
                                   IOCTL_VENDOR_GETIDENTIFYTIME,
                                   IOCTL_VENDOR_GETVERIFYTIME,
                                   IOCTL_VENDOR_DOWNLOADFW,
                                   IOCTL_VENDOR_DELETERECORD,
                                   IOCTL_VENDOR_GETFWTEMPLATE,
                                   IOCTL_VENDOR_GETENROLLNUM,
                                   IOCTL_VENDOR_GETHOSTUUID,
                                   IOCTL_BIOMETRIC_CAPTURE_DATA,
                                   IOCTL_BIOMETRIC_VENDOR,
                                   0};
constexpr ULONG kPowerEvents[] = {PBT_APMSUSPEND, PBT_APMRESUMESUSPEND, PBT_APMPOWERSTATUSCHANGE,
                                  PBT_APMRESUMEAUTOMATIC, 0};

// Steps and answers come from two separate inputs, so the number of requests a step sends doesn't
// shift the bytes that pick the next step. The driver's callback keeps a reference to answers,
// which must therefore outlive the session. Nothing is attached by the constructor: Attach is a
// step like the others, so slots can be called before it, after a Detach or out of their usual
// order.
class Session {
  public:
    Session(FuzzInput& steps, FuzzInput& answers)
        : m_input(steps),
          m_driver([&answers](const WINPLAT_IO_REQUEST& request) {
              return ReadAnswer(answers, request);
          }),
          m_database(FreshDatabasePath("driver.db")) {
        m_pipeline.SensorHandle = m_driver.Handle();
        m_pipeline.EngineHandle = INVALID_HANDLE_VALUE;
        m_pipeline.StorageHandle = INVALID_HANDLE_VALUE;
        m_pipeline.SensorInterface = &SensorTable();
        m_pipeline.EngineInterface = &EngineTable();
        m_pipeline.StorageInterface = &StorageTable();
    }
    // A capture that is still held has to complete first, while the sensor context that started it
    // still exists; only then are the adapters detached.
    ~Session() {
        m_driver.CompleteHeld();
        Detach();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Run() {
        // Empty is tested between steps only, so a step whose arguments are cut short still runs,
        // with whatever FuzzInput gives at its end.
        for (int step = 0; step < kMaximumSteps && !m_input.Empty(); ++step) {
            // The remainder maps each byte to a valid step: with Count at 37, a byte of 50 becomes
            // 13, which is Capture. A new op changes the divisor and so remaps existing inputs.
            Step(static_cast<SessionOp>(m_input.Byte() % static_cast<uint8_t>(SessionOp::Count)));
        }
    }

  private:
    WINBIO_PIPELINE* P() { return &m_pipeline; }
    const WINBIO_SENSOR_INTERFACE& Sensor() { return *m_pipeline.SensorInterface; }
    const WINBIO_ENGINE_INTERFACE& Engine() { return *m_pipeline.EngineInterface; }
    const WINBIO_STORAGE_INTERFACE& Storage() { return *m_pipeline.StorageInterface; }
    WINBIO_BIR_PURPOSE Purpose() { return m_input.Pick(kFuzzPurposes); }

    // The null tests keep a repeated Attach step from attaching over a live context, and let a
    // later step retry just the adapters that are missing. A failed Attach doesn't stop the next
    // one, so the engine or storage may end up attached without a sensor.
    void Attach() {
        if (m_pipeline.SensorContext == nullptr) {
            Sensor().Attach(P());
        }
        if (m_pipeline.EngineContext == nullptr) {
            Engine().Attach(P());
        }
        if (m_pipeline.StorageContext == nullptr) {
            Storage().Attach(P());
        }
    }

    // Runs in the reverse of Attach, each adapter deactivated before it is detached. The pointers
    // are tested but not cleared here: each adapter's Detach has to null its own context, or the
    // next call would detach it again. With nothing attached this does nothing, so the destructor
    // can call it after a Detach step.
    void Detach() {
        if (m_pipeline.StorageContext != nullptr) {
            Storage().Deactivate(P());
            Storage().Detach(P());
        }
        if (m_pipeline.EngineContext != nullptr) {
            Engine().Deactivate(P());
            Engine().Detach(P());
        }
        if (m_pipeline.SensorContext != nullptr) {
            Sensor().Deactivate(P());
            Sensor().Detach(P());
        }
    }

    void FinishCapture() {
        m_driver.CompleteHeld();  // the service waits on the event first
        WINBIO_REJECT_DETAIL reject = 0;
        Sensor().FinishCapture(P(), &reject);
    }

    // Start, wait, finish and push run in the order a real capture takes, with one purpose for
    // both ends. A failed start or finish ends it early, so the push happens only after
    // FinishCapture succeeded; the PushToEngine step is the one that pushes without that
    // condition.
    void Capture(WINBIO_BIR_PURPOSE purpose) {
        LPOVERLAPPED overlapped = nullptr;
        if (FAILED(Sensor().StartCapture(P(), purpose, &overlapped))) {
            return;
        }
        m_driver.CompleteHeld();
        WINBIO_REJECT_DETAIL reject = 0;
        if (FAILED(Sensor().FinishCapture(P(), &reject))) {
            return;
        }
        Sensor().PushDataToEngine(P(), purpose, WINBIO_DATA_FLAG_RAW, &reject);
    }

    // Each value is read in a statement of its own, which fixes the order in which the input is
    // consumed: adapter, privileged bit, code, send length and bytes, receive length.
    void ControlUnit() {
        const uint8_t adapter = m_input.Byte() % 3;
        const bool privileged = m_input.Bit();
        const uint8_t pick = m_input.Byte();
        const ULONG code = pick < std::size(kControlCodes) ? kControlCodes[pick] : m_input.U32();
        // Both buffers hold 0 to 63 bytes: a length byte of 200 gives 8. Their sizes are
        // independent of the code picked, so short and missing buffers get tried with it.
        std::vector<uint8_t> send = m_input.Bytes(m_input.Byte() % kMaximumControlBuffer);
        std::vector<uint8_t> receive(m_input.Byte() % kMaximumControlBuffer);
        SIZE_T received = 0;
        ULONG status = 0;
        PIBIO_CONTROL_UNIT_FN slot = nullptr;
        switch (adapter) {
            case 0:
                slot = privileged ? Sensor().ControlUnitPrivileged : Sensor().ControlUnit;
                break;
            case 1:
                slot = privileged ? Engine().ControlUnitPrivileged : Engine().ControlUnit;
                break;
            default:
                slot = privileged ? Storage().ControlUnitPrivileged : Storage().ControlUnit;
                break;
        }
        if (adapter == 0 && privileged) {
            m_driver.CompleteHeld();  // a forwarded request waits on the sensor's OVERLAPPED
        }
        slot(P(), code, send.empty() ? nullptr : send.data(), send.size(),
             receive.empty() ? nullptr : receive.data(), receive.size(), &received, &status);
    }

    // The results start out null, zero or FALSE and are not looked at afterwards; what is
    // exercised is how the engine handles an identity and sub-factor that need not match anything
    // enrolled. The payload and hash pointers are neither read nor freed here.
    void Verify() {
        WINBIO_IDENTITY identity = ReadIdentity(m_input);
        const WINBIO_BIOMETRIC_SUBTYPE subFactor = m_input.Byte();
        BOOLEAN match = FALSE;
        PUCHAR payload = nullptr;
        SIZE_T payloadSize = 0;
        PUCHAR hash = nullptr;
        SIZE_T hashSize = 0;
        WINBIO_REJECT_DETAIL reject = 0;
        Engine().VerifyFeatureSet(P(), &identity, subFactor, &match, &payload, &payloadSize, &hash,
                                  &hashSize, &reject);
    }

    void Identify() {
        WINBIO_IDENTITY identity{};
        WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
        PUCHAR payload = nullptr;
        SIZE_T payloadSize = 0;
        PUCHAR hash = nullptr;
        SIZE_T hashSize = 0;
        WINBIO_REJECT_DETAIL reject = 0;
        Engine().IdentifyFeatureSet(P(), &identity, &subFactor, &payload, &payloadSize, &hash,
                                    &hashSize, &reject);
    }

    void IdentifyAuthenticated() {
        // The nonce has 0 to 47 bytes, so an empty one comes up as well: a length byte of 80 gives
        // 32. The size passed on is the vector's own, so it matches the buffer.
        std::vector<uint8_t> nonce = m_input.Bytes(m_input.Byte() % 48);
        WINBIO_IDENTITY identity{};
        WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
        WINBIO_REJECT_DETAIL reject = 0;
        PUCHAR authentication = nullptr;
        SIZE_T authenticationSize = 0;
        Engine().IdentifyFeatureSetAuthenticated(P(), nonce.empty() ? nullptr : nonce.data(),
                                                 nonce.size(), &identity, &subFactor, &reject,
                                                 &authentication, &authenticationSize);
    }

    // No order is enforced among these steps. Update, duplicate check, commit or discard may come
    // before any create, after a discard or twice in a row, and the engine has to answer from its
    // own state each time.
    void Enrollment(SessionOp op) {
        WINBIO_REJECT_DETAIL reject = 0;
        switch (op) {
            case SessionOp::CreateEnrollment:
                Engine().CreateEnrollment(P());
                break;
            case SessionOp::CreateEnrollmentAuthenticated: {
                PUCHAR nonce = nullptr;
                SIZE_T nonceSize = 0;
                Engine().CreateEnrollmentAuthenticated(P(), &nonce, &nonceSize);
                break;
            }
            case SessionOp::UpdateEnrollment:
                Engine().UpdateEnrollment(P(), &reject);
                break;
            case SessionOp::CheckForDuplicate: {
                WINBIO_IDENTITY identity{};
                WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
                BOOLEAN duplicate = FALSE;
                Engine().CheckForDuplicate(P(), &identity, &subFactor, &duplicate);
                break;
            }
            case SessionOp::CommitEnrollment: {
                WINBIO_IDENTITY identity = ReadIdentity(m_input);
                const WINBIO_BIOMETRIC_SUBTYPE subFactor = m_input.Byte();
                std::vector<uint8_t> payload = m_input.Bytes(m_input.Byte() % 32);
                Engine().CommitEnrollment(P(), &identity, subFactor,
                                          payload.empty() ? nullptr : payload.data(),
                                          payload.size());
                break;
            }
            case SessionOp::DiscardEnrollment:
                Engine().DiscardEnrollment(P());
                break;
            // EnrollmentStatus lands here and asks both ways. The second call gets the structure's
            // size, which tells the engine how much it may write.
            default: {
                Engine().GetEnrollmentStatus(P(), &reject);
                WINBIO_EXTENDED_ENROLLMENT_STATUS status{};
                Engine().QueryExtendedEnrollmentStatus(P(), &status, sizeof(status));
                break;
            }
        }
    }

    void EngineQueries() {
        WINBIO_REGISTERED_FORMAT format{};
        WINBIO_UUID vendorFormat{};
        Engine().QueryPreferredFormat(P(), &format, &vendorFormat);
        SIZE_T count = 0;
        Engine().QueryIndexVectorSize(P(), &count);
        Engine().QuerySampleHint(P(), &count);
        WINBIO_EXTENDED_ENGINE_INFO info{};
        Engine().QueryExtendedInfo(P(), &info, sizeof(info));
    }

    void Database(SessionOp op) {
        // The same id and path go into create, open and erase, so these steps work on one database
        // and meet whatever earlier steps left behind.
        WINBIO_UUID id = {0x51, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
        WINBIO_UUID format{};
        switch (op) {
            case SessionOp::CreateDatabase:
                Storage().CreateDatabase(P(), &id, WINBIO_TYPE_FINGERPRINT, &format,
                                         m_database.c_str(), L"", m_input.Byte() % 6, 0);
                break;
            case SessionOp::OpenDatabase:
                Storage().OpenDatabase(P(), &id, m_database.c_str(), L"");
                break;
            case SessionOp::EraseDatabase:
                Storage().EraseDatabase(P(), &id, m_database.c_str(), L"");
                break;
            default:
                Storage().CloseDatabase(P());
                break;
        }
    }

    // DatabaseSize has no case of its own, and Step sends here whatever it doesn't handle itself,
    // so an op added to SessionOp without a case in Step runs as DatabaseSize.
    void Records(SessionOp op) {
        switch (op) {
            case SessionOp::DeleteRecord:
                fuzzsteps::DeleteRecord(Storage(), P(), m_input);
                break;
            case SessionOp::QueryBySubject:
                fuzzsteps::QueryBySubject(Storage(), P(), m_input);
                break;
            case SessionOp::QueryByContent:
                fuzzsteps::QueryByContent(Storage(), P(), m_input);
                break;
            case SessionOp::WalkRecords:
                fuzzsteps::WalkRecords(Storage(), P(), m_input);
                break;
            default:
                fuzzsteps::DatabaseSize(Storage(), P());
                break;
        }
    }

    void Step(SessionOp op) {
        WINBIO_REJECT_DETAIL reject = 0;
        switch (op) {
            case SessionOp::Attach:
                Attach();
                break;
            case SessionOp::Detach:
                Detach();
                break;
            case SessionOp::Activate:
                Sensor().Activate(P());
                Engine().Activate(P());
                Storage().Activate(P());
                break;
            case SessionOp::Deactivate:
                Sensor().Deactivate(P());
                Engine().Deactivate(P());
                Storage().Deactivate(P());
                break;
            case SessionOp::QueryStatus: {
                WINBIO_SENSOR_STATUS status = 0;
                Sensor().QueryStatus(P(), &status);
                break;
            }
            case SessionOp::Reset:
                Sensor().Reset(P());
                break;
            case SessionOp::SetMode:
                Sensor().SetMode(P(), m_input.Byte() % 6);
                break;
            case SessionOp::StartCapture: {
                // The OVERLAPPED isn't kept. A held capture stays open until a later step or the
                // destructor calls CompleteHeld, so Cancel, Reset or Detach may come while its
                // answer is outstanding.
                LPOVERLAPPED overlapped = nullptr;
                Sensor().StartCapture(P(), Purpose(), &overlapped);
                break;
            }
            case SessionOp::CaptureArrives:
                m_driver.CompleteHeld();
                break;
            case SessionOp::FinishCapture:
                FinishCapture();
                break;
            case SessionOp::Cancel:
                Sensor().Cancel(P());
                break;
            case SessionOp::PushToEngine: {
                // Purpose and flags both come from m_input, and C++ leaves the order of argument
                // evaluation open. Reading the purpose first keeps the same input meaning the same
                // thing with every compiler.
                const WINBIO_BIR_PURPOSE purpose = Purpose();
                Sensor().PushDataToEngine(P(), purpose, m_input.Byte(), &reject);
                break;
            }
            case SessionOp::ExportSensorData: {
                PWINBIO_BIR sample = nullptr;
                SIZE_T size = 0;
                Sensor().ExportSensorData(P(), &sample, &size);
                break;
            }
            case SessionOp::Capture:
                Capture(Purpose());
                break;
            case SessionOp::Identify:
                Identify();
                break;
            case SessionOp::Verify:
                Verify();
                break;
            case SessionOp::IdentifyAuthenticated:
                IdentifyAuthenticated();
                break;
            case SessionOp::CreateEnrollment:
            case SessionOp::CreateEnrollmentAuthenticated:
            case SessionOp::UpdateEnrollment:
            case SessionOp::CheckForDuplicate:
            case SessionOp::CommitEnrollment:
            case SessionOp::DiscardEnrollment:
            case SessionOp::EnrollmentStatus:
                Enrollment(op);
                break;
            case SessionOp::EngineQueries:
                EngineQueries();
                break;
            case SessionOp::ControlUnit:
                ControlUnit();
                break;
            case SessionOp::PowerChange: {
                // One pick serves all three adapters, so they see the same event, as they would
                // for one power change of the machine.
                const ULONG event = m_input.Pick(kPowerEvents);
                Sensor().NotifyPowerChange(P(), event);
                Engine().NotifyPowerChange(P(), event);
                Storage().NotifyPowerChange(P(), event);
                break;
            }
            case SessionOp::ConnectSecure: {
                WINBIO_SECURE_CONNECTION_PARAMS parameters{sizeof(WINBIO_SECURE_CONNECTION_PARAMS),
                                                           1, m_input.U16()};
                PWINBIO_SECURE_CONNECTION_DATA data = nullptr;
                Sensor().ConnectSecure(P(), &parameters, &data);
                break;
            }
            case SessionOp::CreateDatabase:
            case SessionOp::OpenDatabase:
            case SessionOp::EraseDatabase:
            case SessionOp::CloseDatabase:
                Database(op);
                break;
            default:
                Records(op);
                break;
        }
    }

    FuzzInput& m_input;
    AnsweringDriver m_driver;
    std::wstring m_database;
    WINBIO_PIPELINE m_pipeline{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzFolder();
    // The steps come first, their length in two bytes; the answers follow.
    FuzzInput input(data, size);
    const size_t stepBytes = std::min<size_t>(input.U16(), input.Remaining());
    // The size minus Remaining is the number of bytes already read, so the answers begin after the
    // length and the steps. With 100 bytes of input and a length of 30, 98 remain after the
    // length, the steps are bytes 2 to 31, and the answers start at 32 and run for 68 bytes.
    const size_t answersAt = size - input.Remaining() + stepBytes;
    FuzzInput steps(data + (size - input.Remaining()), stepBytes);
    FuzzInput answers(data + answersAt, size - answersAt);
    {
        Session session(steps, answers);
        session.Run();
    }  // detached before the sinks go
    ForgetLogSinks();
    return 0;
}
