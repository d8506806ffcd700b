/*
 * Creates, reads and opens simulated devices whose state lives in a file. Creation checks the
 * configuration, fills in a key if none was given and writes a new file; reading decodes the
 * file's text into a DeviceState. Opening builds on reading and gives the simulator a store
 * callback that rewrites the whole file at each save. Failures come back as false or null, with
 * the reason in the error string if the caller passed one.
 */
#include "sim/device_state.h"

#include <algorithm>
#include <exception>

#include "sim/crypto.h"
#include "state_document.h"
#include "state_file.h"

namespace qorsim {
namespace {

// Returns false so that a caller can record the reason and leave in one statement. A null error
// pointer just drops the reason.
bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

bool IsAllZero(const DeviceKey& key) {
    return std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

bool CreateDeviceState(const std::string& path, const SimConfig& config, std::string* error) {
    if (const std::string problem = detail::ConfigProblem(config); !problem.empty()) {
        return Fail(error, "cannot make this device: " + problem);
    }
    try {
        DeviceState state{config, std::vector<TemplateSlot>(config.slotCount)};
        // An all-zero key counts as not given. The random one goes into the local state, so it is
        // found in the file and not in the caller's config.
        if (IsAllZero(state.config.deviceKey)) {
            // Caught here and not by the outer handler, so that a failed generator is reported as
            // a key problem and not as a failed write.
            try {
                crypto::RandomBytes(state.config.deviceKey.data(), state.config.deviceKey.size());
            } catch (const std::runtime_error&) {
                return Fail(error, "cannot make a random device key");
            }
        }
        // Never replaces a file, whatever it holds: a device is removed by hand.
        const DWORD written = detail::WriteStateFile(path, detail::EncodeDeviceState(state),
                                                     /*replaceExisting=*/false);
        // Either code can mean that the name is taken, so both get the same message, apart from
        // real write errors.
        if (written == ERROR_ALREADY_EXISTS || written == ERROR_FILE_EXISTS) {
            return Fail(error, "the file already exists and is left as it is");
        }
        if (written != 0) {
            return Fail(error,
                        "cannot write the state file: " + detail::DescribeWin32Error(written));
        }
        return true;
    } catch (const std::exception& failure) {
        return Fail(error, std::string("cannot write the state file: ") + failure.what());
    }
}

bool ReadDeviceState(const std::string& path, DeviceState* state, std::string* error) {
    if (state == nullptr) {
        return Fail(error, "no place for the state was given");
    }
    try {
        std::string text;
        const DWORD read = detail::ReadStateFile(path, detail::kMaxStateFileSize, &text);
        if (read != 0) {
            return Fail(error, "cannot read the state file: " + detail::DescribeWin32Error(read));
        }
        // The decoder is given the error string itself, so its result is passed on without another
        // reason on top.
        return detail::DecodeDeviceState(text, state, error);
    } catch (const std::exception& failure) {
        return Fail(error, std::string("cannot read the state file: ") + failure.what());
    }
}

std::unique_ptr<SimulatedSensor> OpenPersistentSensor(const std::string& path, std::string* error) {
    DeviceState state;
    if (!ReadDeviceState(path, &state, error)) {
        return nullptr;
    }
    // The store runs under the simulator's lock, so saves never interleave. A
    // save that cannot even be put together is a failed flash write too.
    SlotStore store = [path, config = state.config](const std::vector<TemplateSlot>& slots) {
        try {
            // The file is replaced as a whole, so each save writes the configuration along with
            // the slots. The callback has its own copy of the configuration, taken before
            // state.config is moved into the sensor below.
            return detail::WriteStateFile(path, detail::EncodeDeviceState({config, slots}),
                                          /*replaceExisting=*/true);
        } catch (const std::exception&) {
            // The callback reports through a DWORD, so an exception is turned into an error code
            // here and does not reach the simulator.
            return static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY);
        }
    };
    try {
        return std::make_unique<SimulatedSensor>(std::move(state.config), std::move(state.slots),
                                                 std::move(store));
    } catch (const std::exception& failure) {
        Fail(error, std::string("cannot start the simulator: ") + failure.what());
        return nullptr;
    }
}

}  // namespace qorsim
