// Every file call of every flow that touches a device's state file, failed in
// turn with a full disk, an I/O error and a refused access: creating and
// reading the file, and each change of the template slots (a commit, a
// deletion of one slot or of all, a seeded template). The old file survives
// byte for byte with no temporary file beside it, the chip keeps its slots,
// and the failure is reported with its Win32 error.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>

#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "sim/device_state.h"
#include "sim_test_support.h"
#include "state_folder.h"
#include "foundation/crash_safe_file.h"
#include "winplat_host.h"

namespace {

using qorsim::TemplateSlot;
using simtest::ReadBytes;
using simtest::SensorClient;
using simtest::StateFolder;

constexpr WINPLAT_FILE_CALL kFileCalls[] = {
    WINPLAT_FILE_OPEN,  WINPLAT_FILE_READ,   WINPLAT_FILE_WRITE,  WINPLAT_FILE_FLUSH,
    WINPLAT_FILE_CLOSE, WINPLAT_FILE_RENAME, WINPLAT_FILE_DELETE,
};
constexpr const char* kCallNames[] = {"open",  "read",   "write", "flush",
                                      "close", "rename", "delete"};

struct ErrorClass {
    const char* name;
    DWORD win32;
};
constexpr ErrorClass kErrorClasses[] = {
    {"disk full", ERROR_DISK_FULL},
    {"I/O error", ERROR_IO_DEVICE},
    {"access denied", ERROR_ACCESS_DENIED},
};

qorsim::SimConfig DeviceConfig() {
    qorsim::SimConfig config;
    config.slotCount = 5;
    config.hostUuidFlag = true;
    config.enrollCount = 4;
    return config;
}

TemplateSlot SeededTemplate(uint32_t finger) {
    TemplateSlot entry;
    entry.inUse = true;
    entry.kind = 2;
    entry.subFactor = 6;
    entry.identity = simtest::Identity({0xAB, static_cast<uint8_t>(finger)});
    entry.hostUuid = DeviceConfig().hostUuid;
    entry.finger = finger;
    return entry;
}

// What a flow does with the state file.
enum class Use {
    Create,  // writes a new file
    Read,    // reads the file
    Change,  // a change of the slots, saved before the chip takes it
};

// One run: the flow's state file in a folder of its own, and for a change the
// simulator over it with a template in slot 0 and, for a commit, an
// enrollment that has its samples.
class Device {
  public:
    explicit Device(Use use) : m_path(m_folder.File("device.state")) {
        if (use == Use::Create) {
            return;
        }
        std::string error;
        EXPECT_TRUE(qorsim::CreateDeviceState(m_path, DeviceConfig(), &error)) << error;
        if (use == Use::Read) {
            return;
        }
        m_sensor = qorsim::OpenPersistentSensor(m_path, &error);
        if (m_sensor == nullptr) {
            ADD_FAILURE() << error;
            return;
        }
        EXPECT_EQ(m_sensor->SeedTemplate(0, SeededTemplate(50)), 0u);
        m_client.emplace(*m_sensor);
    }

    // Begins an enrollment and feeds it its three samples of `finger`.
    void EnrollSamples(uint32_t finger) {
        ASSERT_TRUE(m_client->Request(IOCTL_VENDOR_ENROLLBEGIN, {}, 0).ok);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(m_client->CaptureAndAccept(WINBIO_PURPOSE_ENROLL, finger), 0);
        }
    }

    const std::string& Path() const { return m_path; }
    const StateFolder& Folder() const { return m_folder; }
    qorsim::SimulatedSensor* Sensor() { return m_sensor.get(); }
    SensorClient& Client() { return *m_client; }

  private:
    StateFolder m_folder;
    std::string m_path;
    std::unique_ptr<qorsim::SimulatedSensor> m_sensor;
    std::optional<SensorClient> m_client;
};

// What a flow gave: 0 or the Win32 error it failed with, and what it said.
struct Outcome {
    DWORD error = 0;
    std::string text;
};

// The Win32 error a create or read names in its message, 0 when it succeeded.
Outcome FromMessage(bool ok, const std::string& message) {
    if (ok) {
        return {};
    }
    const std::string marker = "(Win32 error ";
    const size_t at = message.find(marker);
    const DWORD error = at == std::string::npos
                            ? ~0u
                            : static_cast<DWORD>(std::stoul(message.substr(at + marker.size())));
    return {error, message};
}

struct StateFlow {
    const char* name;
    Use use;
    void (*prepare)(Device& device);
    Outcome (*run)(Device& device);
};

void NothingMore(Device&) {}
void EnrollmentWithSamples(Device& device) {
    device.EnrollSamples(7);
}

Outcome Create(Device& device) {
    std::string error;
    const bool ok = qorsim::CreateDeviceState(device.Path(), DeviceConfig(), &error);
    return FromMessage(ok, error);
}
Outcome Read(Device& device) {
    qorsim::DeviceState state;
    std::string error;
    const bool ok = qorsim::ReadDeviceState(device.Path(), &state, &error);
    if (ok) {
        EXPECT_EQ(state.slots, std::vector<TemplateSlot>(DeviceConfig().slotCount));
    }
    return FromMessage(ok, error);
}
Outcome OpenSensor(Device& device) {
    std::string error;
    const bool ok = qorsim::OpenPersistentSensor(device.Path(), &error) != nullptr;
    return FromMessage(ok, error);
}
Outcome Request(Device& device, DWORD code, const std::vector<uint8_t>& input) {
    const simtest::IoResult result = device.Client().Request(code, input, 0);
    return {result.ok ? 0 : result.error, {}};
}
Outcome Commit(Device& device) {
    std::vector<uint8_t> message(33);
    message[0] = 2;
    const qorsim::IdentityValue sid = simtest::AccountSid(1001);
    std::copy(sid.begin(), sid.end(), message.begin() + 1);
    return Request(device, IOCTL_VENDOR_ENROLLCOMMIT, message);
}
Outcome DeleteSlot(Device& device) {
    return Request(device, IOCTL_VENDOR_DELETERECORD, {0});
}
Outcome DeleteAll(Device& device) {
    return Request(device, IOCTL_VENDOR_DELETERECORD, {kDeleteAllSlots});
}
Outcome Seed(Device& device) {
    return {device.Sensor()->SeedTemplate(3, SeededTemplate(51)), {}};
}

void PrintTo(const StateFlow& flow, std::ostream* out) {
    *out << flow.name;
}

class StateFileFaults : public testing::TestWithParam<StateFlow> {
  protected:
    void TearDown() override { WinplatClearFileFaults(); }
};

TEST_P(StateFileFaults, EveryFailingFileCallKeepsTheOldFileAndIsReported) {
    const StateFlow& flow = GetParam();
    std::array<ULONG, std::size(kFileCalls)> calls{};
    std::string cleanBytes;
    {
        Device clean(flow.use);
        flow.prepare(clean);
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(clean.Folder().Path().c_str());
        const Outcome outcome = flow.run(clean);
        ASSERT_EQ(outcome.error, 0u) << outcome.text;
        cleanBytes = ReadBytes(clean.Path());
        for (size_t k = 0; k < calls.size(); ++k) {
            calls[k] = WinplatFileCallCount(kFileCalls[k]);
        }
        WinplatClearFileFaults();
    }

    unsigned runs = 0;
    ULONG occurrences = 0;
    for (size_t k = 0; k < calls.size(); ++k) {
        occurrences += calls[k];
        for (ULONG nth = 1; nth <= calls[k]; ++nth) {
            for (const ErrorClass& error : kErrorClasses) {
                SCOPED_TRACE(testing::Message() << flow.name << ": " << kCallNames[k] << " #" << nth
                                                << " fails with " << error.name);
                Device device(flow.use);
                flow.prepare(device);
                ASSERT_FALSE(HasFailure());
                const bool existed = std::filesystem::exists(device.Path());
                const std::string before = ReadBytes(device.Path());
                std::vector<TemplateSlot> chip;
                if (device.Sensor() != nullptr) {
                    chip = device.Sensor()->Templates();
                }
                WinplatClearFileFaults();
                WinplatSetFileFaultScope(device.Folder().Path().c_str());
                // A save retries a refused access (a scanner's): it fails
                // every attempt, so the step fails.
                const ULONG attempts =
                    error.win32 == ERROR_ACCESS_DENIED ? 1 + kCrashSafeRetries : 1;
                for (ULONG attempt = 0; attempt < attempts; ++attempt) {
                    WinplatFailFileCall(kFileCalls[k], nth + attempt, error.win32);
                }
                const Outcome outcome = flow.run(device);
                // The armed call was made, so the fault did fire.
                EXPECT_GE(WinplatFileCallCount(kFileCalls[k]), nth);
                WinplatClearFileFaults();
                ++runs;

                // Closing a file that was only read loses nothing of what was
                // read; a save closes its file after the rename, once the
                // content is on disk and in place: the save is done.
                if (kFileCalls[k] == WINPLAT_FILE_CLOSE) {
                    // Each device has a key of its own: the slots are compared.
                    const auto slots = [](const std::string& text) {
                        const size_t at = text.find("\"slots\"");
                        return at == std::string::npos ? text : text.substr(at);
                    };
                    EXPECT_EQ(outcome.error, 0u) << outcome.text;
                    EXPECT_EQ(slots(ReadBytes(device.Path())),
                              slots(flow.use == Use::Read ? before : cleanBytes));
                    EXPECT_EQ(device.Folder().Listing(), "device.state");
                } else {
                    EXPECT_EQ(outcome.error, error.win32) << outcome.text;
                    EXPECT_EQ(std::filesystem::exists(device.Path()), existed);
                    EXPECT_EQ(ReadBytes(device.Path()), before);
                    EXPECT_EQ(device.Folder().Listing(), existed ? "device.state" : "");
                    if (device.Sensor() != nullptr) {
                        EXPECT_EQ(device.Sensor()->Templates(), chip);
                    }
                }
                if (HasFailure()) {
                    return;  // one broken run says enough
                }
            }
        }
    }
    std::printf("state file sweep %s: %lu file calls x %zu errors = %u runs\n", flow.name,
                static_cast<unsigned long>(occurrences), std::size(kErrorClasses), runs);
    RecordProperty("file_call_runs", static_cast<int>(runs));
    EXPECT_GT(occurrences, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, StateFileFaults,
    testing::Values(StateFlow{"CreateDeviceState", Use::Create, NothingMore, Create},
                    StateFlow{"ReadDeviceState", Use::Read, NothingMore, Read},
                    StateFlow{"OpenPersistentSensor", Use::Read, NothingMore, OpenSensor},
                    StateFlow{"EnrollCommit", Use::Change, EnrollmentWithSamples, Commit},
                    StateFlow{"DeleteOneSlot", Use::Change, NothingMore, DeleteSlot},
                    StateFlow{"DeleteEverySlot", Use::Change, NothingMore, DeleteAll},
                    StateFlow{"SeedTemplate", Use::Change, NothingMore, Seed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
