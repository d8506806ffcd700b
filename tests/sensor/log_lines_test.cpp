// The exact lines a few representative slots write, read back from the file.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <optional>

#include "driver_answers.h"
#include "foundation/ioctl_codes.h"
#include "loaded_adapter.h"
#include "scripted_driver.h"
#include "sensor_log.h"
#include "test_engine.h"

namespace {

struct Rig {
    Rig() {
        // The first StartCapture after an Attach asks for the attributes. Without an answer here
        // the driver would refuse with ERROR_INVALID_FUNCTION.
        driver.Answer(IOCTL_BIOMETRIC_GET_ATTRIBUTES,
                      DriverReply::Ok(AttributesAnswer({0x1B, 0x401})));
        // By default a capture completes with status 1, which FinishCapture judges as a bad
        // capture. Cases that need a good one call Capture(0).
        driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Ok(CaptureAnswer({1})));
    }
    const WINBIO_SENSOR_INTERFACE& t() const { return pipeline.table(); }
    PWINBIO_PIPELINE p() { return pipeline.get(); }
    void Capture(uint8_t status) {
        // Replaces the default answer before StartCapture, because the driver picks its reply when
        // the request arrives.
        driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Ok(CaptureAnswer({status})));
        LPOVERLAPPED overlapped = nullptr;
        WINBIO_REJECT_DETAIL reject = 0;
        t().StartCapture(p(), WINBIO_PURPOSE_IDENTIFY, &overlapped);
        t().FinishCapture(p(), &reject);
    }

    ScriptedDriver driver;
    TestEngine engine;
    TestPipeline pipeline{driver.Handle(), engine.Table()};
    std::optional<TestPipeline> other;
};

// One slot call and the complete list of messages it must log. A null prepare means that the
// freshly attached rig is enough.
struct LogCase {
    const char* name;
    std::function<void(Rig&)> prepare;  // not part of the logged lines
    std::function<void(Rig&)> call;
    // The function name the lines are logged under; lines of other functions are filtered out
    // before the comparison.
    const char* operation;
    std::vector<std::string> lines;
};

// Test names carry the case name, not its bytes.
void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.name;
}

// Buffers shared by the control cases. Their contents are not checked; only the sizes passed with
// them show up in the expected lines.
UCHAR g_send[4];
UCHAR g_receive[32];
SIZE_T g_received;
ULONG g_status;

const LogCase kCases[] = {
    {"DetachWithoutContext",
     // Lines reach the files of the units attached: another unit stays to take them.
     [](Rig& r) {
         r.other.emplace(r.driver.Handle(), r.engine.Table());
         r.t().Detach(r.p());
     },
     [](Rig& r) { r.t().Detach(r.p()); },
     "SensorAdapterDetach",
     {"->"}},
    {"GetIndicatorStatus",
     nullptr,
     [](Rig& r) { r.t().GetIndicatorStatus(r.p(), nullptr); },
     "SensorAdapterGetIndicatorStatus",
     {"->"}},
    {"SetModeFive",
     nullptr,
     [](Rig& r) { r.t().SetMode(r.p(), 5); },
     "SensorAdapterSetMode",
     {"->", "Sensor Mode 5", "hr: 0x80098027"}},
    {"SetIndicatorStatusThree",
     nullptr,
     [](Rig& r) { r.t().SetIndicatorStatus(r.p(), 3); },
     "SensorAdapterSetIndicatorStatus",
     {"->", "IndicatorStatus:0x3", "hr: 0x80070057"}},
    {"StartCaptureZeroPurpose",
     nullptr,
     [](Rig& r) {
         LPOVERLAPPED overlapped = nullptr;
         // The OVERLAPPED pointer is valid here, so the E_POINTER result comes from the zero
         // purpose. Zero is logged without the 0x that a nonzero purpose gets.
         r.t().StartCapture(r.p(), 0, &overlapped);
     },
     "SensorAdapterStartCapture",
     {"->", "Purpose 0", "hr: 0x80004003"}},
    {"StartCaptureFirst",
     nullptr,
     [](Rig& r) {
         LPOVERLAPPED overlapped = nullptr;
         r.t().StartCapture(r.p(), WINBIO_PURPOSE_VERIFY, &overlapped);
     },
     "SensorAdapterStartCapture",
     {"->", "Purpose 0x1", "m_CaptureData is NULL need to alloc", "hr: 0"}},
    {"FinishCaptureBad",
     [](Rig& r) {
         LPOVERLAPPED overlapped = nullptr;
         r.t().StartCapture(r.p(), WINBIO_PURPOSE_VERIFY, &overlapped);
     },
     [](Rig& r) {
         WINBIO_REJECT_DETAIL reject = 0;
         // The rig's default status 1 appears in both fields of the log line, and the result is
         // WINBIO_E_BAD_CAPTURE.
         r.t().FinishCapture(r.p(), &reject);
     },
     "SensorAdapterFinishCapture",
     {"->", "CaptureData: 0x1 m_CaptureDataStatus: 0x1", "hr:0x80098008"}},
    {"ExportSensorData",
     [](Rig& r) { r.Capture(0); },
     [](Rig& r) {
         PWINBIO_BIR sample = nullptr;
         SIZE_T size = 0;
         r.t().ExportSensorData(r.p(), &sample, &size);
     },
     "SensorAdapterExportSensorData",
     {"->", "*SampleSize:137", "hr:0"}},
    {"PushDataToEngine",
     [](Rig& r) { r.Capture(0); },
     [](Rig& r) {
         WINBIO_REJECT_DETAIL reject = 0;
         // The push needs the good capture made in prepare, as it is refused after a bad one.
         // IDENTIFY and RAW are logged as 0x2 and 0x20.
         r.t().PushDataToEngine(r.p(), WINBIO_PURPOSE_IDENTIFY, WINBIO_DATA_FLAG_RAW, &reject);
     },
     "SensorAdapterPushDataToEngine",
     {"->", "Purpose: 0x2 Flags: 0x20", "m_CaptureData->CaptureData.Size:137", "hr 0"}},
    {"Cancel", nullptr, [](Rig& r) { r.t().Cancel(r.p()); }, "SensorAdapterCancel", {"->", "hr:0"}},
    {"ControlUnit",
     nullptr,
     [](Rig& r) {
         // The rig scripts no answer for this code, yet the call succeeds with one byte in and 32
         // bytes out.
         r.t().ControlUnit(r.p(), 0x4420C0, g_send, 1, g_receive, 32, &g_received, &g_status);
     },
     "SensorAdapterControlUnit",
     {"->", "ControlCode:0x4420c0 SendBufferSize:0x1 ReceiveBufferSize:0x20", "hr: 0"}},
    {"ControlUnitPrivilegedWrongSize",
     nullptr,
     [](Rig& r) {
         // One byte less than the 32 accepted above: 31 is logged as 0x1f and the call ends with
         // E_INVALIDARG.
         r.t().ControlUnitPrivileged(r.p(), 0x4420C0, g_send, 1, g_receive, 31, &g_received,
                                     &g_status);
     },
     "SensorAdapterControlUnitPrivileged",
     {"->", "ControlCode: 0x4420c0 SendBufferSize: 0x1 ReceiveBufferSize: 0x1f",
      "IOCTL_VENDOR_GETVERSION", "hr: 0x80070057"}},
    {"ConnectSecure",
     [](Rig& r) { r.driver.Answer(IOCTL_BIOMETRIC_CONNECT_SECURE, DriverReply::Ok()); },
     [](Rig& r) {
         // The fields are payload size 8, version 2 and flags 1. The log line prints the flags
         // before the version, so the differing values would reveal a swap.
         const WINBIO_SECURE_CONNECTION_PARAMS params = {8, 2, 1};
         PWINBIO_SECURE_CONNECTION_DATA data = nullptr;
         r.t().ConnectSecure(r.p(), &params, &data);
     },
     "SensorAdapterConnectSecure",
     {"->", "ConnectionParams PayloadSize: 8 Flags: 1 Version: 2", "hr: 0"}},
    {"NotifyPowerChange",
     nullptr,
     [](Rig& r) { r.t().NotifyPowerChange(r.p(), 18); },
     "SensorAdapterNotifyPowerChange",
     {"->", "PowerEventType: 0x12", "hr: 0"}},
};

class LogLines : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogLines, AreWrittenWordForWord) {
    const LogCase& c = GetParam();
    Rig rig;
    if (c.prepare) {
        c.prepare(rig);
    }
    // The reader must be created after prepare and before the call, since it skips everything
    // logged earlier. DetachWithoutContext, for example, calls Detach twice, and only the single
    // line of the second call is expected.
    const SensorLogReader log;
    c.call(rig);
    EXPECT_EQ(log.Messages(c.operation), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Slots, LogLines, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogLines, CarryTheCallersOperationAndSourceLine) {
    Rig rig;
    const SensorLogReader log;
    // A null pipeline is enough here, because the slot logs its entry and its exit even when it
    // has nothing to work on.
    rig.t().Reset(nullptr);
    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].function, "SensorAdapterReset");
    EXPECT_GT(lines[0].line, 0);
    // Entry and exit are logged from different places in the source.
    EXPECT_NE(lines[0].line, lines[1].line);
}

}  // namespace
