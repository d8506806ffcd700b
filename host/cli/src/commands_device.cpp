// device create, device show: the simulated device's state file.
#include <filesystem>

#include "command_support.h"
#include "commands.h"
#include "identity_parse.h"
#include "identity_text.h"
#include "sim/device_state.h"

namespace wbiohost {

namespace {

Fields ConfigFields(const qorsim::SimConfig& config) {
    return {{"slots", config.slotCount},
            {"enroll count", config.enrollCount},
            // The engine adapter asks for one sample fewer than the count the
            // chip reports: the number of samples an enroll takes.
            {"samples per enrollment", config.enrollCount - 1},
            {"host uuid flag", config.hostUuidFlag},
            {"host uuid", UuidText(config.hostUuid)},
            {"version", config.version},
            {"identify time ms", config.identifyTimeMs},
            {"verify time ms", config.verifyTimeMs},
            {"secure connection mode", config.secureConnectionMode}};
}

}  // namespace

// Builds a configuration from the options and writes it as a new state file. Settings that have no
// option here keep the values SimConfig starts with.
int RunDeviceCreate(const CommandOptions& options, Reporter& reporter) {
    ClaimedState claimed;
    std::string error;
    if (!ClaimState(options, reporter, &claimed, &error)) {
        reporter.Error(error);
        return kExitError;
    }
    const SessionPaths& paths = claimed.paths;
    qorsim::SimConfig config;
    // The casts keep the low eight bits, so 255 is the largest value that goes through unchanged;
    // 256 would become 0.
    config.slotCount = static_cast<uint8_t>(options.slots);
    config.enrollCount = static_cast<uint8_t>(options.enrollCount);
    config.hostUuidFlag = options.hostUuidFlag;
    // With no --host-uuid the configuration keeps its initial UUID. A malformed one returns before
    // CreateDeviceState, so the device file is not written.
    if (!options.hostUuid.empty() && !ParseUuidBytes(options.hostUuid, &config.hostUuid)) {
        reporter.Error("--host-uuid '" + options.hostUuid + "' is not a UUID");
        return kExitError;
    }
    if (!qorsim::CreateDeviceState(paths.deviceFile, config, &error)) {
        reporter.Error("cannot create the device " + paths.deviceFile + ": " + error);
        return kExitError;
    }
    Fields fields = ConfigFields(config);
    fields["file"] = paths.deviceFile;
    reporter.Result("device create", "device created", S_OK, fields);
    return kExitSuccess;
}

int RunDeviceShow(const CommandOptions& options, Reporter& reporter) {
    ClaimedState claimed;
    std::string error;
    if (!ClaimState(options, reporter, &claimed, &error)) {
        reporter.Error(error);
        return kExitError;
    }
    const SessionPaths& paths = claimed.paths;
    qorsim::DeviceState state;
    if (!qorsim::ReadDeviceState(paths.deviceFile, &state, &error)) {
        std::error_code ignored;
        reporter.Error("cannot read the device " + paths.deviceFile + ": " + error +
                       (std::filesystem::exists(paths.deviceFile, ignored)
                            ? ""
                            : " (run 'wbiohost device create' to make one)"));
        return kExitError;
    }
    size_t used = 0;
    for (const qorsim::TemplateSlot& slot : state.slots) {
        used += slot.inUse ? 1 : 0;
    }
    Fields fields = ConfigFields(state.config);
    fields["file"] = paths.deviceFile;
    fields["templates"] = used;
    // The path is among the fields: the heading does not repeat it.
    std::string text = "Simulated device:\n";
    for (const auto& [key, value] : fields.items()) {
        text += "  " + key + ": " + (value.is_string() ? value.get<std::string>() : value.dump()) +
                "\n";
    }
    text += "  ('wbiohost chip list' shows the templates)";
    reporter.Item("device", text, fields);
    return kExitSuccess;
}

}  // namespace wbiohost
