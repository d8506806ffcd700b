// A failed driver request, for each kind of request the adapter sends: the
// failure line under the sending operation and the mapped result.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "driver_answers.h"
#include "foundation/ioctl_codes.h"
#include "loaded_adapter.h"
#include "scripted_driver.h"
#include "sensor_log.h"
#include "test_engine.h"

namespace {

// A pipeline whose driver answers everything well until a test says otherwise.
struct Rig {
    // The answers are scripted after all members exist, the pipeline included. A test can replace
    // any of them later by answering the same code again.
    Rig() {
        driver.Answer(IOCTL_BIOMETRIC_GET_ATTRIBUTES,
                      DriverReply::Ok(AttributesAnswer({0x1B, 0x401})));
        driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Ok(CaptureAnswer({})));
    }
    const WINBIO_SENSOR_INTERFACE& t() const { return pipeline.table(); }

    // Declaration order matters: `pipeline` is initialised from `driver` and `engine`, so both
    // must come before it. Destruction runs in reverse, which takes the pipeline down while they
    // still exist.
    ScriptedDriver driver;
    TestEngine engine;
    TestPipeline pipeline{driver.Handle(), engine.Table()};
};

// One way to make the adapter send `failingCode`. `operation` is the name under which the failure
// line is looked up in the log, which is not always the function the test calls: the attributes
// request is logged under its own helper.
struct FailureKind {
    const char* name;
    DWORD failingCode;
    const char* operation;
    // Start of the expected log line. It is compared character for character, so its spelling has
    // to follow the adapter's log text.
    const char* word;  // null: the capture's own failure line
    // Sends the request and returns the adapter's result. Only the control unit kinds write
    // `operationStatus`; the others ignore it.
    std::function<HRESULT(Rig&, ULONG& operationStatus)> run;
};

// Test names carry the case name, not its bytes.
void PrintTo(const FailureKind* kind, std::ostream* os) {
    *os << kind->name;
}

// Shared by the control unit kinds. The local buffers limit the sizes: at most 4 for `sendSize`
// and 32 for `receiveSize`.
HRESULT Forward(Rig& rig, ULONG code, SIZE_T sendSize, SIZE_T receiveSize, ULONG& status) {
    UCHAR send[4] = {1, 2, 3, 4};
    UCHAR receive[32] = {};
    SIZE_T received = 0;
    return rig.t().ControlUnitPrivileged(rig.pipeline.get(), code, send, sendSize, receive,
                                         receiveSize, &received, &status);
}

// GetAttributes and CaptureData both call StartCapture and differ only in the code that fails,
// because one StartCapture on a new pipeline sends both requests. Every kind but the completion
// one can be run by a single function, since its failure arrives within the call.
const FailureKind kKinds[] = {
    {"GetSensorStatus", IOCTL_BIOMETRIC_GET_SENSOR_STATUS, "SensorAdapterQueryStatus",
     "GetSensorStatus",
     [](Rig& rig, ULONG&) {
         WINBIO_SENSOR_STATUS status = 0;
         return rig.t().QueryStatus(rig.pipeline.get(), &status);
     }},
    {"Reset", IOCTL_BIOMETRIC_RESET, "SensorAdapterReset", "Reset",
     [](Rig& rig, ULONG&) { return rig.t().Reset(rig.pipeline.get()); }},
    {"GetAttributes", IOCTL_BIOMETRIC_GET_ATTRIBUTES, "_SensorAdapterGetAttributes",
     "GetAttributes",
     [](Rig& rig, ULONG&) {
         LPOVERLAPPED overlapped = nullptr;
         return rig.t().StartCapture(rig.pipeline.get(), WINBIO_PURPOSE_IDENTIFY, &overlapped);
     }},
    {"CaptureData", IOCTL_BIOMETRIC_CAPTURE_DATA, "SensorAdapterStartCapture", "CaptureData",
     [](Rig& rig, ULONG&) {
         LPOVERLAPPED overlapped = nullptr;
         return rig.t().StartCapture(rig.pipeline.get(), WINBIO_PURPOSE_IDENTIFY, &overlapped);
     }},
    {"CaptureCompletion", IOCTL_BIOMETRIC_CAPTURE_DATA, "SensorAdapterFinishCapture", nullptr,
     nullptr},  // the test starts the capture and completes it with the error
    {"IsFullTemplateRecord", IOCTL_VENDOR_ISFULLTEMPLATERECORD, "SensorAdapterFinishCapture",
     "IsFullTemplateRecord",
     [](Rig& rig, ULONG&) {
         LPOVERLAPPED overlapped = nullptr;
         WINBIO_REJECT_DETAIL reject = 0;
         // The capture itself has to succeed, as the request under test is sent later, from
         // FinishCapture. The purpose is enroll here, unlike in the other capture kinds.
         EXPECT_EQ(rig.t().StartCapture(rig.pipeline.get(), WINBIO_PURPOSE_ENROLL, &overlapped),
                   S_OK);
         return rig.t().FinishCapture(rig.pipeline.get(), &reject);
     }},
    {"ConnectSecure", IOCTL_BIOMETRIC_CONNECT_SECURE, "SensorAdapterConnectSecure", "ConnectSecure",
     [](Rig& rig, ULONG&) {
         const WINBIO_SECURE_CONNECTION_PARAMS params = {8, 1, 0};
         PWINBIO_SECURE_CONNECTION_DATA data = nullptr;
         return rig.t().ConnectSecure(rig.pipeline.get(), &params, &data);
     }},
    {"InformSensorImageSize", IOCTL_VENDOR_INFORMNSENSORIMAGESIZE,
     "SensorAdapterControlUnitPrivileged", "InfromSensorImageSize",
     [](Rig& rig, ULONG& status) {
         return Forward(rig, IOCTL_VENDOR_INFORMNSENSORIMAGESIZE, 4, 8, status);
     }},
    {"NotifyConnectEnrollPipe", IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE,
     "SensorAdapterControlUnitPrivileged", "NotifyConnectEnrollPipe",
     [](Rig& rig, ULONG& status) {
         return Forward(rig, IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE, 1, 4, status);
     }},
    {"GetVersion", IOCTL_VENDOR_GETVERSION, "SensorAdapterControlUnitPrivileged", "GetVersion",
     [](Rig& rig, ULONG& status) { return Forward(rig, IOCTL_VENDOR_GETVERSION, 1, 32, status); }},
};

// The first three count as cancellations, the last three as device failures.
constexpr DWORD kErrors[] = {ERROR_OPERATION_ABORTED,         ERROR_CANCELLED,
                             ERROR_DRIVER_PROCESS_TERMINATED, ERROR_GEN_FAILURE,
                             ERROR_INVALID_FUNCTION,          ERROR_DEVICE_NOT_AVAILABLE};

// The mapping shared by the request kinds: ERROR_CANCELLED becomes WINBIO_E_CANCELED, while
// ERROR_GEN_FAILURE and whatever else is not listed become WINBIO_E_DEVICE_FAILURE. The test makes
// one exception, for a capture that completes with ERROR_DEVICE_NOT_AVAILABLE.
HRESULT CommonMapping(DWORD error) {
    const bool cancelled = error == ERROR_OPERATION_ABORTED || error == ERROR_CANCELLED ||
                           error == ERROR_DRIVER_PROCESS_TERMINATED;
    return cancelled ? WINBIO_E_CANCELED : WINBIO_E_DEVICE_FAILURE;
}

// Matches whole lines, so extra text before or after the expected message counts as a miss.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DriverFailures : public ::testing::TestWithParam<std::tuple<const FailureKind*, DWORD>> {};

TEST_P(DriverFailures, AreLoggedAndMapped) {
    const FailureKind& kind = *std::get<0>(GetParam());
    const DWORD error = std::get<1>(GetParam());
    Rig rig;
    const SensorLogReader log;
    // A value that no tested error has, so a later match proves the adapter stored the error
    // itself.
    ULONG operationStatus = 0xA5A5A5A5u;
    HRESULT hr = E_FAIL;
    HRESULT expected = CommonMapping(error);
    std::string line;

    if (kind.word == nullptr) {
        // The capture starts, then completes with the error.
        rig.driver.Answer(kind.failingCode, DriverReply::Hold());
        LPOVERLAPPED overlapped = nullptr;
        ASSERT_EQ(rig.t().StartCapture(rig.pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped),
                  S_OK);
        // This has to follow StartCapture: until then the driver holds no request that could be
        // completed.
        ASSERT_TRUE(rig.driver.CompleteHeld(DriverReply::Fail(error)));
        WINBIO_REJECT_DETAIL reject = 0xA5;
        hr = rig.t().FinishCapture(rig.pipeline.get(), &reject);
        EXPECT_EQ(reject, 0u);
        // 0x800710DF is the Win32 error wrapped as an HRESULT: ERROR_DEVICE_NOT_AVAILABLE is 4319,
        // or 0x10DF. Only the capture completion passes it on this way; the same error on any
        // other request gives WINBIO_E_DEVICE_FAILURE.
        if (error == ERROR_DEVICE_NOT_AVAILABLE) {
            expected = static_cast<HRESULT>(0x800710DF);
        }
        line = "FinishCapture. GetLastError:" + std::to_string(error);
    } else {
        // Replaces the good answer for this one code. The rest keep succeeding, which lets
        // IsFullTemplateRecord get through its capture first.
        rig.driver.Answer(kind.failingCode, DriverReply::Fail(error));
        hr = kind.run(rig, operationStatus);
        line = std::string(kind.word) + " IoControl fail. LastErr:" + std::to_string(error);
    }

    EXPECT_EQ(static_cast<uint32_t>(hr), static_cast<uint32_t>(expected));
    EXPECT_TRUE(Contains(log.Messages(kind.operation), line)) << line;
    // The control unit reports a failure twice: mapped in the result, and as the unmapped Win32
    // error in the operation status.
    if (std::string(kind.operation) == "SensorAdapterControlUnitPrivileged") {
        EXPECT_EQ(operationStatus, error);
    }
    // A failed attributes request leaves two lines, one from the helper that sent it and one from
    // the StartCapture that needed it.
    if (kind.failingCode == IOCTL_BIOMETRIC_GET_ATTRIBUTES) {
        EXPECT_TRUE(
            Contains(log.Messages("SensorAdapterStartCapture"), "SensorAdapterGetAttributes Fail"));
    }
}

INSTANTIATE_TEST_SUITE_P(EachRequest, DriverFailures,
                         ::testing::Combine(::testing::ValuesIn([] {
                                                // Pointers into `kKinds`, which has static storage,
                                                // stay valid for the whole run and spare copying the
                                                // `std::function` members into each parameter.
                                                std::vector<const FailureKind*> kinds;
                                                for (const FailureKind& kind : kKinds) {
                                                    kinds.push_back(&kind);
                                                }
                                                return kinds;
                                            }()),
                                            ::testing::ValuesIn(kErrors)),
                         [](const auto& info) {
                             // The error number keeps names unique across the ten kinds and six
                             // errors: Reset with ERROR_GEN_FAILURE becomes Reset_31.
                             return std::string(std::get<0>(info.param)->name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
