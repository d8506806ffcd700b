// A fuzz_driver input: the length of the steps (2 bytes), the steps, then the
// driver's answers in the order the requests arrive (answer_script.h). A step
// is one byte followed by its own arguments.
#pragma once

#include <cstdint>

enum class SessionOp : uint8_t {
    Attach,  // sensor, engine, storage: each one not attached yet
    Detach,  // deactivate and detach all, storage first
    Activate,
    Deactivate,
    QueryStatus,
    Reset,
    SetMode,         // mode byte
    StartCapture,    // purpose index
    CaptureArrives,  // a held capture answer completes
    FinishCapture,   // the wait for the capture, then FinishCapture
    Cancel,
    PushToEngine,  // purpose index, flags byte
    ExportSensorData,
    Capture,  // purpose index: start, wait, finish, push
    Identify,
    Verify,                 // identity, sub-factor
    IdentifyAuthenticated,  // nonce size byte, nonce bytes
    CreateEnrollment,
    CreateEnrollmentAuthenticated,
    UpdateEnrollment,
    CheckForDuplicate,
    CommitEnrollment,  // identity, sub-factor, payload size byte, payload
    DiscardEnrollment,
    EnrollmentStatus,
    EngineQueries,
    ControlUnit,     // adapter byte, privileged bit, code index, sizes
    PowerChange,     // event index
    ConnectSecure,   // flags u16
    CreateDatabase,  // index element count byte
    OpenDatabase,
    EraseDatabase,
    CloseDatabase,
    DeleteRecord,    // identity, sub-factor
    QueryBySubject,  // identity, sub-factor
    QueryByContent,  // sub-factor, element count byte, elements
    WalkRecords,     // record count byte
    DatabaseSize,
    Count
};

// Purposes a step picks from: the six the framework defines, none and a mix.
inline constexpr uint8_t kFuzzPurposes[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x80, 0x00, 0x06};
