// The argument checks of every slot: null pipeline and pointers, a missing
// context, bad values. Each case asserts the result, which outputs are cleared
// and that the others (and the driver) are left alone.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <functional>

#include "loaded_adapter.h"
#include "scripted_driver.h"

namespace {

// Every preset repeats the byte 0xA5, so a value cleared to zero, wholly or in part, differs from
// it. The integer sentinels are the same pattern at the width of the field they fill.
constexpr ULONG kSentinel32 = 0xA5A5A5A5u;
constexpr SIZE_T kSentinelSize = 0xA5A5A5A5A5A5A5A5ull;
constexpr UCHAR kSentinelByte = 0xA5;

// Only the addresses of these objects matter. They give the pointer outputs a non-null preset, so
// a slot that sets one to null can be told from a slot that leaves it alone.
OVERLAPPED g_otherOverlapped;
WINBIO_BIR g_otherSample;
WINBIO_SECURE_CONNECTION_DATA g_otherConnection;

// Every output a slot might write, preset to values no slot writes.
struct Outputs {
    // The member initialisers run before this body, which fills what they leave open. memset also
    // covers any padding inside info, so ExpectOutputs can compare the whole structure with
    // memcmp.
    Outputs() {
        std::memset(receive, kSentinelByte, sizeof(receive));
        std::memset(&info, kSentinelByte, sizeof(info));
    }
    WINBIO_SENSOR_STATUS status = kSentinel32;
    WINBIO_INDICATOR_STATUS indicator = kSentinel32;
    LPOVERLAPPED overlapped = &g_otherOverlapped;
    WINBIO_REJECT_DETAIL reject = kSentinel32;
    PWINBIO_BIR sample = &g_otherSample;
    SIZE_T sampleSize = kSentinelSize;
    // This is input for the control calls, but it is compared afterwards as well, to show that no
    // slot writes into the send buffer.
    UCHAR send[2] = {0x11, 0x22};
    // Its 32 bytes are the receive size most control rows pass. Other rows pass 0, 3 or 31 with
    // the same buffer, so the bytes behind the stated size are real memory and can be checked.
    UCHAR receive[32];
    SIZE_T received = kSentinelSize;
    ULONG operationStatus = kSentinel32;
    // An input for ConnectSecure, filled in so that the rows with a null argument or no context
    // fail for that reason alone. ExpectOutputs does not compare it.
    WINBIO_SECURE_CONNECTION_PARAMS params = {sizeof(WINBIO_SECURE_CONNECTION_PARAMS), 1, 0};
    PWINBIO_SECURE_CONNECTION_DATA connection = &g_otherConnection;
    WINBIO_EXTENDED_SENSOR_INFO info;
};

// Outputs a case expects cleared; all others must keep their preset.
enum Cleared : unsigned {
    // The flags combine into the cleared mask of a case. kNothing means that every output must
    // still hold its preset, which is what the rows with a null pipeline or null pointer expect,
    // even for the outputs whose pointers were valid.
    kNothing = 0,
    kStatus = 1u << 0,
    kOverlapped = 1u << 1,
    kReject = 1u << 2,
    kSample = 1u << 3,        // buffer and size
    kControlSizes = 1u << 4,  // OperationStatus and ReceiveDataSize
    // Kept apart from the sizes because a receive buffer of size 0 has no first byte to clear. The
    // EmptyReceiveBuffer rows therefore expect kControlSizes, while the other rows that get past
    // the pointer checks expect kControl, which is 16 + 32 = 48.
    kReceiveFirstByte = 1u << 5,
    kControl = kControlSizes | kReceiveFirstByte,
};

// None leaves the pipeline without a sensor context, Attached gives it one with the scripted
// driver's handle, and AttachedInvalidHandle swaps that handle for INVALID_HANDLE_VALUE after
// attaching. The last one separates a missing context from a missing device, though both lead to
// WINBIO_E_INVALID_DEVICE_STATE.
enum class Context { None, Attached, AttachedInvalidHandle };

using SlotCall = std::function<HRESULT(const WINBIO_SENSOR_INTERFACE&, PWINBIO_PIPELINE, Outputs&)>;

// One row describes one call. The context and nullPipeline members are independent: a row may
// attach a pipeline and still hand null to the slot, which shows that the argument is checked and
// not the state behind it.
struct ArgCase {
    const char* name;
    Context context;
    bool nullPipeline;
    // Receives the slot table, the pipeline pointer to pass, possibly null, and the outputs, so a
    // row can be written before any of them exists.
    SlotCall call;
    HRESULT expected;
    // A combination of Cleared flags; an output not named here has to keep its preset.
    unsigned cleared;
};

// Test names carry the case name, not its bytes.
void PrintTo(const ArgCase& c, std::ostream* os) {
    *os << c.name;
}

// Wraps a call in a lambda with the fixed names t, p and o, so that a row reads like the call it
// makes. The expression runs when the test runs, not when the table is built. The void casts quiet
// unused-parameter warnings in rows that need only some of the names. The macro is undefined right
// after the table.
#define CALL(expr)                                                                    \
    [](const WINBIO_SENSOR_INTERFACE& t, PWINBIO_PIPELINE p, Outputs& o) -> HRESULT { \
        (void)t;                                                                      \
        (void)p;                                                                      \
        (void)o;                                                                      \
        return (expr);                                                                \
    }

// Codes passed to both control slots, which treat them differently. ControlUnit accepts kVersion
// without a context and kEnrollPipe with a receive size of 3, while the privileged slot needs a
// context and checks sizes, refusing kVersion with 31 receive bytes and kEnrollPipe with 2 send
// bytes. kEngineOnlyCode is refused by both.
constexpr ULONG kImageSize = 0x442098;
constexpr ULONG kEnrollPipe = 0x44209C;
constexpr ULONG kVersion = 0x4420C0;
constexpr ULONG kEngineOnlyCode = 0x4420C4;

using C = Context;

// The rows fix the order of the checks. Null pointers come first and leave all outputs alone; then
// the outputs are cleared, and only then is the context looked at, so QueryStatus without a
// context returns an error with status 0. SetMode with value 9 and no context reports the device
// state, so the context is judged before the value. A zero purpose or indicator can count as a
// null pointer: StartCapture and SetIndicatorStatus return E_POINTER for it, PushDataToEngine
// E_INVALIDARG.
const ArgCase kCases[] = {
    // Lifecycle.
    {"Attach_NullPipeline", C::None, true, CALL(t.Attach(p)), E_POINTER, kNothing},
    {"Attach_AlreadyAttached", C::Attached, false, CALL(t.Attach(p)), WINBIO_E_INVALID_DEVICE_STATE,
     kNothing},
    {"Detach_NullPipeline", C::None, true, CALL(t.Detach(p)), E_POINTER, kNothing},
    {"Detach_NoContext", C::None, false, CALL(t.Detach(p)), WINBIO_E_INVALID_DEVICE_STATE,
     kNothing},
    {"ClearContext_NullPipeline", C::None, true, CALL(t.ClearContext(p)), E_POINTER, kNothing},
    {"ClearContext_NoContext", C::None, false, CALL(t.ClearContext(p)),
     WINBIO_E_INVALID_DEVICE_STATE, kNothing},
    {"ClearContext_Attached", C::Attached, false, CALL(t.ClearContext(p)), S_OK, kNothing},
    {"PipelineInit_NullPipeline", C::None, true, CALL(t.PipelineInit(p)), E_POINTER, kNothing},
    {"PipelineInit_NoContext", C::None, false, CALL(t.PipelineInit(p)), S_OK, kNothing},
    {"PipelineCleanup_NullPipeline", C::None, true, CALL(t.PipelineCleanup(p)), E_POINTER,
     kNothing},
    {"PipelineCleanup_NoContext", C::None, false, CALL(t.PipelineCleanup(p)), S_OK, kNothing},
    {"Activate_NullPipeline", C::None, true, CALL(t.Activate(p)), E_POINTER, kNothing},
    {"Activate_NoContext", C::None, false, CALL(t.Activate(p)), WINBIO_E_INVALID_DEVICE_STATE,
     kNothing},
    {"Activate_InvalidHandle", C::AttachedInvalidHandle, false, CALL(t.Activate(p)),
     WINBIO_E_INVALID_DEVICE_STATE, kNothing},
    {"Deactivate_NullPipeline", C::None, true, CALL(t.Deactivate(p)), E_POINTER, kNothing},
    {"Deactivate_NoContext", C::None, false, CALL(t.Deactivate(p)), S_OK, kNothing},

    // Status, reset, mode, indicator, extended information.
    {"QueryStatus_NullPipeline", C::Attached, true, CALL(t.QueryStatus(p, &o.status)), E_POINTER,
     kNothing},
    {"QueryStatus_NullStatus", C::Attached, false, CALL(t.QueryStatus(p, nullptr)), E_POINTER,
     kNothing},
    {"QueryStatus_NoContext", C::None, false, CALL(t.QueryStatus(p, &o.status)),
     WINBIO_E_INVALID_DEVICE_STATE, kStatus},
    {"Reset_NullPipeline", C::None, true, CALL(t.Reset(p)), E_POINTER, kNothing},
    {"Reset_NoContext", C::None, false, CALL(t.Reset(p)), WINBIO_E_INVALID_DEVICE_STATE, kNothing},
    {"SetMode_NullPipeline", C::None, true, CALL(t.SetMode(p, 1)), E_POINTER, kNothing},
    {"SetMode_NoContextBeforeValue", C::None, false, CALL(t.SetMode(p, 9)),
     WINBIO_E_INVALID_DEVICE_STATE, kNothing},
    {"SetMode_Unknown", C::Attached, false, CALL(t.SetMode(p, 0)), S_OK, kNothing},
    {"SetMode_Sleep", C::Attached, false, CALL(t.SetMode(p, 4)), S_OK, kNothing},
    {"SetMode_Five", C::Attached, false, CALL(t.SetMode(p, 5)), WINBIO_E_INVALID_SENSOR_MODE,
     kNothing},
    {"SetIndicatorStatus_NullPipeline", C::None, true, CALL(t.SetIndicatorStatus(p, 1)), E_POINTER,
     kNothing},
    {"SetIndicatorStatus_Zero", C::Attached, false, CALL(t.SetIndicatorStatus(p, 0)), E_POINTER,
     kNothing},
    {"SetIndicatorStatus_OnWithoutContext", C::None, false, CALL(t.SetIndicatorStatus(p, 1)), S_OK,
     kNothing},
    {"SetIndicatorStatus_Off", C::Attached, false, CALL(t.SetIndicatorStatus(p, 2)), S_OK,
     kNothing},
    {"SetIndicatorStatus_Three", C::Attached, false, CALL(t.SetIndicatorStatus(p, 3)), E_INVALIDARG,
     kNothing},
    {"QueryExtendedInfo_NullPipeline", C::None, true,
     CALL(t.QueryExtendedInfo(p, &o.info, sizeof(o.info))), E_POINTER, kNothing},
    {"QueryExtendedInfo_NullInfo", C::None, false,
     CALL(t.QueryExtendedInfo(p, nullptr, sizeof(o.info))), E_POINTER, kNothing},
    {"QueryExtendedInfo_SizeSeven", C::None, false, CALL(t.QueryExtendedInfo(p, &o.info, 7)),
     E_INVALIDARG, kNothing},

    // Capture cycle.
    {"StartCapture_NullPipeline", C::Attached, true, CALL(t.StartCapture(p, 2, &o.overlapped)),
     E_POINTER, kNothing},
    {"StartCapture_ZeroPurpose", C::Attached, false, CALL(t.StartCapture(p, 0, &o.overlapped)),
     E_POINTER, kNothing},
    {"StartCapture_NullOverlapped", C::Attached, false, CALL(t.StartCapture(p, 2, nullptr)),
     E_POINTER, kNothing},
    {"StartCapture_NoContext", C::None, false, CALL(t.StartCapture(p, 2, &o.overlapped)),
     WINBIO_E_INVALID_DEVICE_STATE, kOverlapped},
    {"FinishCapture_NullPipeline", C::Attached, true, CALL(t.FinishCapture(p, &o.reject)),
     E_POINTER, kNothing},
    {"FinishCapture_NullRejectDetail", C::Attached, false, CALL(t.FinishCapture(p, nullptr)),
     E_POINTER, kNothing},
    {"FinishCapture_NoContext", C::None, false, CALL(t.FinishCapture(p, &o.reject)),
     WINBIO_E_INVALID_DEVICE_STATE, kReject},
    {"FinishCapture_NothingStarted", C::Attached, false, CALL(t.FinishCapture(p, &o.reject)),
     WINBIO_E_NO_CAPTURE_DATA, kReject},
    {"ExportSensorData_NullPipeline", C::Attached, true,
     CALL(t.ExportSensorData(p, &o.sample, &o.sampleSize)), E_POINTER, kNothing},
    {"ExportSensorData_NullBuffer", C::Attached, false,
     CALL(t.ExportSensorData(p, nullptr, &o.sampleSize)), E_POINTER, kNothing},
    {"ExportSensorData_NullSize", C::Attached, false,
     CALL(t.ExportSensorData(p, &o.sample, nullptr)), E_POINTER, kNothing},
    {"ExportSensorData_NoContext", C::None, false,
     CALL(t.ExportSensorData(p, &o.sample, &o.sampleSize)), WINBIO_E_INVALID_DEVICE_STATE, kSample},
    {"ExportSensorData_NothingCaptured", C::Attached, false,
     CALL(t.ExportSensorData(p, &o.sample, &o.sampleSize)), WINBIO_E_NO_CAPTURE_DATA, kSample},
    {"Cancel_NullPipeline", C::Attached, true, CALL(t.Cancel(p)), E_POINTER, kNothing},
    {"Cancel_NoContext", C::None, false, CALL(t.Cancel(p)), WINBIO_E_INVALID_DEVICE_STATE,
     kNothing},
    {"Cancel_InvalidHandle", C::AttachedInvalidHandle, false, CALL(t.Cancel(p)),
     WINBIO_E_INVALID_DEVICE_STATE, kNothing},
    {"PushDataToEngine_NullPipeline", C::Attached, true,
     CALL(t.PushDataToEngine(p, 2, 0x20, &o.reject)), E_POINTER, kNothing},
    {"PushDataToEngine_NullRejectDetail", C::Attached, false,
     CALL(t.PushDataToEngine(p, 2, 0x20, nullptr)), E_POINTER, kNothing},
    {"PushDataToEngine_ZeroPurpose", C::Attached, false,
     CALL(t.PushDataToEngine(p, 0, 0x20, &o.reject)), E_INVALIDARG, kNothing},
    {"PushDataToEngine_NoContext", C::None, false, CALL(t.PushDataToEngine(p, 2, 0x20, &o.reject)),
     WINBIO_E_INVALID_DEVICE_STATE, kReject},
    {"PushDataToEngine_NothingCaptured", C::Attached, false,
     CALL(t.PushDataToEngine(p, 2, 0x20, &o.reject)), WINBIO_E_NO_CAPTURE_DATA, kReject},

    // Control units, power, secure connection.
    {"ControlUnit_NullPipeline", C::None, true,
     CALL(t.ControlUnit(p, kVersion, o.send, 1, o.receive, 32, &o.received, &o.operationStatus)),
     E_POINTER, kNothing},
    {"ControlUnit_NullSendBuffer", C::None, false,
     CALL(t.ControlUnit(p, kVersion, nullptr, 1, o.receive, 32, &o.received, &o.operationStatus)),
     E_POINTER, kNothing},
    {"ControlUnit_NullReceiveBuffer", C::None, false,
     CALL(t.ControlUnit(p, kVersion, o.send, 1, nullptr, 32, &o.received, &o.operationStatus)),
     E_POINTER, kNothing},
    {"ControlUnit_NullReceiveDataSize", C::None, false,
     CALL(t.ControlUnit(p, kVersion, o.send, 1, o.receive, 32, nullptr, &o.operationStatus)),
     E_POINTER, kNothing},
    {"ControlUnit_NullOperationStatus", C::None, false,
     CALL(t.ControlUnit(p, kVersion, o.send, 1, o.receive, 32, &o.received, nullptr)), E_POINTER,
     kNothing},
    {"ControlUnit_VersionWithoutContext", C::None, false,
     CALL(t.ControlUnit(p, kVersion, o.send, 1, o.receive, 32, &o.received, &o.operationStatus)),
     S_OK, kControl},
    {"ControlUnit_ImageSize", C::Attached, false,
     CALL(t.ControlUnit(p, kImageSize, o.send, 2, o.receive, 32, &o.received, &o.operationStatus)),
     S_OK, kControl},
    {"ControlUnit_EnrollPipeAnySize", C::Attached, false,
     CALL(t.ControlUnit(p, kEnrollPipe, o.send, 2, o.receive, 3, &o.received, &o.operationStatus)),
     S_OK, kControl},
    {"ControlUnit_EngineCode", C::Attached, false,
     CALL(t.ControlUnit(p, kEngineOnlyCode, o.send, 1, o.receive, 32, &o.received,
                        &o.operationStatus)),
     E_INVALIDARG, kControl},
    {"ControlUnit_EmptyReceiveBuffer", C::None, false,
     CALL(t.ControlUnit(p, kVersion, o.send, 1, o.receive, 0, &o.received, &o.operationStatus)),
     S_OK, kControlSizes},
    {"ControlUnitPrivileged_NullPipeline", C::Attached, true,
     CALL(t.ControlUnitPrivileged(p, kVersion, o.send, 1, o.receive, 32, &o.received,
                                  &o.operationStatus)),
     E_POINTER, kNothing},
    {"ControlUnitPrivileged_NullSendBuffer", C::Attached, false,
     CALL(t.ControlUnitPrivileged(p, kVersion, nullptr, 1, o.receive, 32, &o.received,
                                  &o.operationStatus)),
     E_POINTER, kNothing},
    {"ControlUnitPrivileged_NullReceiveBuffer", C::Attached, false,
     CALL(t.ControlUnitPrivileged(p, kVersion, o.send, 1, nullptr, 32, &o.received,
                                  &o.operationStatus)),
     E_POINTER, kNothing},
    {"ControlUnitPrivileged_NullReceiveDataSize", C::Attached, false,
     CALL(t.ControlUnitPrivileged(p, kVersion, o.send, 1, o.receive, 32, nullptr,
                                  &o.operationStatus)),
     E_POINTER, kNothing},
    {"ControlUnitPrivileged_NullOperationStatus", C::Attached, false,
     CALL(t.ControlUnitPrivileged(p, kVersion, o.send, 1, o.receive, 32, &o.received, nullptr)),
     E_POINTER, kNothing},
    {"ControlUnitPrivileged_NoContext", C::None, false,
     CALL(t.ControlUnitPrivileged(p, kVersion, o.send, 1, o.receive, 32, &o.received,
                                  &o.operationStatus)),
     WINBIO_E_INVALID_DEVICE_STATE, kControl},
    {"ControlUnitPrivileged_EngineCode", C::Attached, false,
     CALL(t.ControlUnitPrivileged(p, kEngineOnlyCode, o.send, 1, o.receive, 32, &o.received,
                                  &o.operationStatus)),
     E_INVALIDARG, kControl},
    {"ControlUnitPrivileged_VersionReceiveSize31", C::Attached, false,
     CALL(t.ControlUnitPrivileged(p, kVersion, o.send, 1, o.receive, 31, &o.received,
                                  &o.operationStatus)),
     E_INVALIDARG, kControl},
    {"ControlUnitPrivileged_EnrollPipeSendSize2", C::Attached, false,
     CALL(t.ControlUnitPrivileged(p, kEnrollPipe, o.send, 2, o.receive, 32, &o.received,
                                  &o.operationStatus)),
     E_INVALIDARG, kControl},
    {"ControlUnitPrivileged_EmptyReceiveBuffer", C::Attached, false,
     CALL(t.ControlUnitPrivileged(p, kVersion, o.send, 1, o.receive, 0, &o.received,
                                  &o.operationStatus)),
     E_INVALIDARG, kControlSizes},
    {"NotifyPowerChange_NullPipeline", C::None, true, CALL(t.NotifyPowerChange(p, 4)), E_POINTER,
     kNothing},
    {"NotifyPowerChange_Suspend", C::None, false, CALL(t.NotifyPowerChange(p, 4)), S_OK, kNothing},
    {"NotifyPowerChange_StatusChange", C::None, false, CALL(t.NotifyPowerChange(p, 10)), S_OK,
     kNothing},
    {"NotifyPowerChange_ResumeAutomatic", C::Attached, false, CALL(t.NotifyPowerChange(p, 18)),
     S_OK, kNothing},
    {"NotifyPowerChange_ResumeSuspend", C::Attached, false, CALL(t.NotifyPowerChange(p, 7)),
     E_INVALIDARG, kNothing},
    {"ConnectSecure_NullPipeline", C::Attached, true,
     CALL(t.ConnectSecure(p, &o.params, &o.connection)), E_POINTER, kNothing},
    {"ConnectSecure_NullParams", C::Attached, false,
     CALL(t.ConnectSecure(p, nullptr, &o.connection)), E_POINTER, kNothing},
    {"ConnectSecure_NullData", C::Attached, false, CALL(t.ConnectSecure(p, &o.params, nullptr)),
     E_POINTER, kNothing},
    {"ConnectSecure_NoContext", C::None, false, CALL(t.ConnectSecure(p, &o.params, &o.connection)),
     WINBIO_E_INVALID_DEVICE_STATE, kNothing},

    // Slots this sensor does not offer look at no argument.
    {"GetIndicatorStatus", C::Attached, true, CALL(t.GetIndicatorStatus(p, &o.indicator)),
     E_NOTIMPL, kNothing},
    {"QueryCalibrationFormats", C::None, true,
     CALL(t.QueryCalibrationFormats(p, nullptr, 0, nullptr)), E_NOTIMPL, kNothing},
    {"SetCalibrationFormat", C::None, true, CALL(t.SetCalibrationFormat(p, nullptr)), E_NOTIMPL,
     kNothing},
    {"AcceptCalibrationData", C::None, true, CALL(t.AcceptCalibrationData(p, nullptr, 0)),
     E_NOTIMPL, kNothing},
    {"AsyncImportRawBuffer", C::None, true,
     CALL(t.AsyncImportRawBuffer(p, nullptr, 0, nullptr, nullptr)), E_NOTIMPL, kNothing},
    {"AsyncImportSecureBuffer", C::None, true,
     CALL(t.AsyncImportSecureBuffer(p, GUID{}, nullptr, 0, nullptr, nullptr)), E_NOTIMPL, kNothing},
    {"QueryPrivateSensorType", C::None, true,
     CALL(t.QueryPrivateSensorType(p, nullptr, 0, nullptr)), E_NOTIMPL, kNothing},
    {"StartCaptureEx", C::Attached, false,
     CALL(t.StartCaptureEx(p, 2, nullptr, 0, 0, &o.overlapped)), E_NOTIMPL, kNothing},
    {"StartNotifyWake", C::Attached, false, CALL(t.StartNotifyWake(p, &o.overlapped)), E_NOTIMPL,
     kNothing},
    {"FinishNotifyWake", C::None, true, CALL(t.FinishNotifyWake(p, nullptr)), E_NOTIMPL, kNothing},
};

#undef CALL

// Checks every output of a call against the mask, so that a stray write fails a row just as a
// missing clear does. A new output needs a preset in Outputs and a line here, or changes to it go
// unnoticed.
void ExpectOutputs(const Outputs& o, unsigned cleared) {
    // A second object from the same constructor supplies the expected values, so the presets are
    // written down in one place.
    const Outputs preset;
    EXPECT_EQ(o.status, (cleared & kStatus) ? 0u : preset.status);
    EXPECT_EQ(o.overlapped, (cleared & kOverlapped) ? nullptr : preset.overlapped);
    EXPECT_EQ(o.reject, (cleared & kReject) ? 0u : preset.reject);
    // Buffer and size share one flag: a slot that clears only one of the two fails, since a null
    // sample with a stale size would mislead the caller.
    EXPECT_EQ(o.sample, (cleared & kSample) ? nullptr : preset.sample);
    EXPECT_EQ(o.sampleSize, (cleared & kSample) ? 0u : preset.sampleSize);
    EXPECT_EQ(o.operationStatus, (cleared & kControlSizes) ? 0u : preset.operationStatus);
    EXPECT_EQ(o.received, (cleared & kControlSizes) ? 0u : preset.received);
    // Where clearing is expected, only the first byte becomes 0. The next line requires the other
    // 31 to keep their preset, so a slot that zeroes the whole buffer fails.
    EXPECT_EQ(o.receive[0], (cleared & kReceiveFirstByte) ? 0 : kSentinelByte);
    EXPECT_EQ(std::memcmp(o.receive + 1, preset.receive + 1, sizeof(o.receive) - 1), 0);
    // From here on no flag applies: no row expects these to change, whatever its result.
    EXPECT_EQ(o.indicator, preset.indicator);
    EXPECT_EQ(o.connection, preset.connection);
    EXPECT_EQ(std::memcmp(o.send, preset.send, sizeof(o.send)), 0);
    EXPECT_EQ(std::memcmp(&o.info, &preset.info, sizeof(o.info)), 0);
}

// Each row of the table runs as its own test with a new driver and pipeline, so no state passes
// from one row to the next.
class ArgumentChecks : public ::testing::TestWithParam<ArgCase> {};

// Sets up the pipeline the row asks for, makes the one call, then checks the result, the outputs,
// the context pointer and the driver's request list. The last two hold for every row, including
// those that return S_OK.
TEST_P(ArgumentChecks, ResultOutputsAndNothingSent) {
    const ArgCase& c = GetParam();
    ScriptedDriver driver;
    // The last argument decides whether the pipeline starts attached. It is declared after the
    // driver and so destroyed before it, which keeps the driver's handle valid until the pipeline
    // is gone.
    TestPipeline pipeline(driver.Handle(), nullptr, c.context != Context::None);
    // Remembered to show that the call neither creates, replaces nor drops the context. For
    // Attach_AlreadyAttached that means the existing context survives the refused second attach.
    PWINIBIO_SENSOR_CONTEXT contextBefore = pipeline->SensorContext;
    if (c.context == Context::AttachedInvalidHandle) {
        // Done after attaching, so the context exists and only the handle is bad.
        pipeline->SensorHandle = INVALID_HANDLE_VALUE;
    }
    Outputs outputs;

    // The slot table comes from the real pipeline even when the row passes null, because only the
    // argument is replaced.
    const HRESULT hr = c.call(pipeline.table(), c.nullPipeline ? nullptr : pipeline.get(), outputs);

    // HRESULT is signed, so a failure code would print as a negative number. As unsigned,
    // E_POINTER shows as 2147500035, which is 0x80004003, instead of -2147467261.
    EXPECT_EQ(static_cast<uint32_t>(hr), static_cast<uint32_t>(c.expected));
    ExpectOutputs(outputs, c.cleared);
    EXPECT_EQ(pipeline->SensorContext, contextBefore);
    // Rows that succeed are held to this too: SetMode and the ControlUnit codes in the table are
    // answered without a request to the device.
    EXPECT_TRUE(driver.Requests().empty());
    // The driver's own handle goes back before the pipeline is destroyed, so its teardown does not
    // meet the invalid one. In the other rows this changes nothing.
    pipeline->SensorHandle = driver.Handle();
}

INSTANTIATE_TEST_SUITE_P(AllSlots, ArgumentChecks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ArgCase>& info) {
                             // The row's name becomes part of the test name. GoogleTest wants such
                             // names unique and made of letters, digits and underscores, so a new
                             // row has to follow the Slot_Condition pattern without spaces or
                             // dashes.
                             return std::string(info.param.name);
                         });

}  // namespace
