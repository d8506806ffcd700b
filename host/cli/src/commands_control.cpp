// control, status, power: the privileged control-unit requests, the sensor's
// status and reset, and power events.
#include <filesystem>
#include <fstream>

#include "command_support.h"
#include "commands.h"
#include "firmware_fault.h"
#include "host/control_requests.h"
#include "host/sensor_status.h"
#include "identity_text.h"

namespace wbiohost {

namespace {

// A firmware image larger than this is refused before it is read.
constexpr size_t kMaximumFirmwareSize = 16u << 20;

// Fills image with the whole file, or returns false with error set. The size is judged by how much
// could be read, not by asking the file system, so one read both loads and checks it. An empty
// file succeeds with an empty image.
bool ReadFirmware(const std::string& path, std::vector<uint8_t>* image, std::string* error) {
    std::error_code ignored;
    std::ifstream in(path, std::ios::binary);
    // On some platforms a folder opens as a stream without complaint, so it is tested for
    // separately. The error_code overload keeps is_directory from throwing; a failed query simply
    // counts as not a folder.
    if (!in || std::filesystem::is_directory(path, ignored)) {
        *error = "cannot read the firmware file '" + path + "'" +
                 (std::filesystem::is_directory(path, ignored) ? ": it is a folder" : "");
        return false;
    }
    // One byte more than allowed, so that an oversized file can be told from one of exactly the
    // limit. A file of 16777216 bytes leaves the last byte unused and passes; a longer one fills
    // all 16777217 and is refused below, with the rest of it left unread.
    image->resize(kMaximumFirmwareSize + 1);
    in.read(reinterpret_cast<char*>(image->data()), static_cast<std::streamsize>(image->size()));
    // A file shorter than the buffer sets the eof and fail bits, which is the normal case here.
    // Only the bad bit means a real read error; testing the stream itself would refuse every file
    // within the limit.
    if (in.bad()) {
        *error = "cannot read the firmware file '" + path + "'";
        return false;
    }
    image->resize(static_cast<size_t>(in.gcount()));
    if (image->size() > kMaximumFirmwareSize) {
        *error = "the firmware file '" + path + "' is larger than 16 MiB";
        return false;
    }
    return true;
}

// The driver's Win32 status of a forwarded request, named where it is one the
// simulated chip answers with.
std::string StatusText(ULONG status) {
    // A status without a name still shows its number: 5 becomes 'Win32 error 5'.
    switch (status) {
        case 0:
            return "ERROR_SUCCESS";
        case 11:
            return "ERROR_BAD_FORMAT: the image's header is wrong";
        case 23:
            return "ERROR_CRC: the image's checksum is wrong";
        case 995:
            return "ERROR_OPERATION_ABORTED";
        default:
            return "Win32 error " + std::to_string(status);
    }
}

// The part of the report shared by all control requests. Each branch of RunControl calls it after
// its request has filled outcome, then adds its own fields to the result.
Fields ControlFields(const qorhost::ControlOutcome& outcome) {
    return {{"slot", outcome.slot},
            {"operation status", outcome.operationStatus},
            {"operation status text", StatusText(outcome.operationStatus)},
            {"received", HexText(outcome.received.data(), outcome.received.size())}};
}

}  // namespace

int RunControl(const CommandOptions& options, Reporter& reporter) {
    std::vector<uint8_t> image;
    if (options.controlRequest == "firmware") {
        if (options.firmwareFile.empty()) {
            reporter.Error("control firmware needs the FILE of the image");
            return kExitError;
        }
        std::string error;
        if (!ReadFirmware(options.firmwareFile, &image, &error)) {
            reporter.Error(error);
            return kExitError;
        }
    }
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::None);
    if (!session) {
        return kExitError;
    }
    const qorhost::PrivilegedChannel unit = session->Service().Privileged();
    const std::string& what = options.controlRequest;
    qorhost::ControlOutcome outcome;
    Fields fields;
    if (what == "version") {
        std::string version;
        outcome = qorhost::QueryVersion(unit, &version);
        fields = ControlFields(outcome);
        fields["version"] = version;
    } else if (what == "identify-time" || what == "verify-time") {
        uint32_t milliseconds = 0;
        outcome = what == "identify-time" ? qorhost::QueryIdentifyTime(unit, &milliseconds)
                                          : qorhost::QueryVerifyTime(unit, &milliseconds);
        fields = ControlFields(outcome);
        fields["milliseconds"] = milliseconds;
    } else if (what == "image-size") {
        // Width and height, 16 bits each, little-endian: 160 x 160.
        outcome = qorhost::InformImageSize(unit, {160, 0, 160, 0}, 4);
        fields = ControlFields(outcome);
        fields["told"] = "160 x 160";
    } else if (what == "enroll-pipe") {
        outcome = qorhost::NotifyEnrollPipe(unit, true);
        fields = ControlFields(outcome);
    } else {
        outcome = qorhost::DownloadFirmware(unit, image);
        fields = ControlFields(outcome);
        fields["file"] = options.firmwareFile;
        fields["bytes"] = image.size();
        // The chip's refusal comes back as a device failure: a bad image is
        // said to be the image's fault, and what is wrong with it.
        if (const std::string fault = FirmwareImageFault(image);
            FAILED(outcome.result) && !fault.empty()) {
            fields[kMeaningField] = "the firmware image is bad: " + fault;
        }
    }
    reporter.Result("control " + what, outcome.slot, outcome.result, fields);
    return FinishSession(*session, reporter, ExitStatusOf(outcome.result));
}

int RunStatus(const CommandOptions& options, Reporter& reporter) {
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::None);
    if (!session) {
        return kExitError;
    }
    if (options.reset) {
        const HRESULT reset = session->Service().ResetSensor();
        reporter.Result("status", "SensorAdapterReset", reset);
        if (FAILED(reset)) {
            return FinishSession(*session, reporter, ExitStatusOf(reset));
        }
    }
    qorhost::StatusOutcome status;
    status.result = session->Service().QuerySensorStatus(&status.status);
    reporter.Result(
        "status", "SensorAdapterQueryStatus", status.result,
        {{"status", status.status}, {"status name", qorhost::SensorStatusName(status.status)}});
    return FinishSession(*session, reporter, ExitStatusOf(status.result));
}

int RunPower(const CommandOptions& options, Reporter& reporter) {
    if (options.powerEvent.empty()) {
        reporter.Error("power needs an event: suspend, resume or status-change");
        return kExitError;
    }
    const ULONG event = options.powerEvent == "suspend"  ? PBT_APMSUSPEND
                        : options.powerEvent == "resume" ? PBT_APMRESUMEAUTOMATIC
                                                         : PBT_APMPOWERSTATUSCHANGE;
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::None);
    if (!session) {
        return kExitError;
    }
    // From the command's own thread, as the service sends power events.
    const qorhost::PowerOutcome outcome = session->Service().NotifyPowerChange(event);
    const char* name = event == PBT_APMSUSPEND           ? "PBT_APMSUSPEND"
                       : event == PBT_APMRESUMEAUTOMATIC ? "PBT_APMRESUMEAUTOMATIC"
                                                         : "PBT_APMPOWERSTATUSCHANGE";
    const Fields fields = {{"event", name}, {"event code", event}};
    reporter.Result("power", "SensorAdapterNotifyPowerChange", outcome.sensor, fields);
    reporter.Result("power", "EngineAdapterNotifyPowerChange", outcome.engine, fields);
    reporter.Result("power", "StorageAdapterNotifyPowerChange", outcome.storage, fields);
    const HRESULT worst = FAILED(outcome.sensor)   ? outcome.sensor
                          : FAILED(outcome.engine) ? outcome.engine
                                                   : outcome.storage;
    return FinishSession(*session, reporter, ExitStatusOf(worst));
}

}  // namespace wbiohost
