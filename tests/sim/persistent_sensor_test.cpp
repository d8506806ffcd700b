// A simulator over a state file: what the chip keeps across runs, and a save
// that fails at any step leaving the chip, the file and the folder as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

std::vector<uint8_t> CommitMessage(uint8_t subFactor, const qorsim::IdentityValue& identity) {
    std::vector<uint8_t> message(1 + identity.size());
    message[0] = subFactor;
    std::copy(identity.begin(), identity.end(), message.begin() + 1);
    return message;
}

// Begins an enrollment and feeds it three accepted captures of `finger`.
void EnrollSamples(SensorClient& client, DWORD begin, uint32_t finger) {
    ASSERT_TRUE(
        client.Request(begin, {}, begin == IOCTL_VENDOR_ENROLLBEGINAUTH ? 32 : 0, nullptr).ok);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(client.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, finger), 0);
    }
}

TemplateSlot OtherHostsTemplate(uint32_t finger) {
    TemplateSlot entry;
    entry.inUse = true;
    entry.kind = 2;
    entry.subFactor = 6;
    entry.identity = simtest::Identity({0xAB, 0xCD});
    entry.hostUuid = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    entry.finger = finger;
    return entry;
}

class PersistentSensor : public testing::Test {
  protected:
    void SetUp() override {
        qorsim::SimConfig config;
        config.slotCount = 5;
        config.hostUuidFlag = true;
        std::string error;
        ASSERT_TRUE(qorsim::CreateDeviceState(m_path, config, &error)) << error;
    }
    void TearDown() override { WinplatClearFileFaults(); }

    std::unique_ptr<qorsim::SimulatedSensor> Open() {
        std::string error;
        auto sensor = qorsim::OpenPersistentSensor(m_path, &error);
        EXPECT_TRUE(sensor) << error;
        return sensor;
    }
    // Fails the next file call of `call` in the state folder with `error`.
    // Fails the next call of `call`; the errors a save retries (a scanner's)
    // fail every attempt, so the save fails.
    void FailNext(WINPLAT_FILE_CALL call, DWORD error) {
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(m_folder.Path().c_str());
        const bool retried = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        for (ULONG nth = 1; nth <= (retried ? 1 + kCrashSafeRetries : 1); ++nth) {
            WinplatFailFileCall(call, nth, error);
        }
    }

    StateFolder m_folder;
    const std::string m_path = m_folder.File("device.json");
};

TEST_F(PersistentSensor, EnrollmentsSurviveAReopenAndStillMatch) {
    const auto sid = simtest::AccountSid(1001);
    const qorsim::IdentityValue secureId = simtest::Identity({0x5E, 0xC0});
    std::vector<TemplateSlot> before;
    qorsim::DeviceKey key;
    {
        auto sensor = Open();
        SensorClient client(*sensor);
        EnrollSamples(client, IOCTL_VENDOR_ENROLLBEGIN, 7);
        ASSERT_TRUE(client.Request(IOCTL_VENDOR_ENROLLCOMMIT, CommitMessage(2, sid), 0).ok);
        EnrollSamples(client, IOCTL_VENDOR_ENROLLBEGINAUTH, 8);
        ASSERT_TRUE(
            client.Request(IOCTL_VENDOR_ENROLLCOMMITSECURE, CommitMessage(4, secureId), 0).ok);
        // Left behind: an enrollment in progress and an armed fault are not kept.
        EnrollSamples(client, IOCTL_VENDOR_ENROLLBEGIN, 9);
        sensor->FailNext(IOCTL_VENDOR_IDENTIFYFEATURE, ERROR_GEN_FAILURE);
        before = sensor->Templates();
        key = sensor->Config().deviceKey;
    }

    auto sensor = Open();
    SensorClient client(*sensor);
    EXPECT_EQ(sensor->Templates(), before);
    ASSERT_TRUE(before[1].inUse);
    EXPECT_EQ(before[1].kind, 1);  // secure identifier
    EXPECT_EQ(before[1].hostUuid, sensor->Config().hostUuid);
    EXPECT_EQ(sensor->Config().deviceKey, key);
    EXPECT_FALSE(sensor->CurrentEnrollment());

    // The matcher finds each finger in its slot.
    std::vector<uint8_t> out;
    ASSERT_EQ(client.CaptureAndAccept(WINBIO_PURPOSE_IDENTIFY, 7), 0);
    ASSERT_TRUE(client.Request(IOCTL_VENDOR_IDENTIFYFEATURE, {}, 34, &out).ok);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_TRUE(std::equal(sid.begin(), sid.end(), out.begin() + 2));

    // The authentication value still comes from the kept device key.
    const std::vector<uint8_t> nonce(32, 0x11);
    ASSERT_EQ(client.CaptureAndAccept(WINBIO_PURPOSE_IDENTIFY, 8), 0);
    ASSERT_TRUE(client.Request(IOCTL_VENDOR_IDENTIFYAUTH, nonce, 66, &out).ok);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 4);
    const auto expected = sensor->ExpectedAuthentication(nonce.data(), nonce.size(), secureId);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 34));
}

TEST_F(PersistentSensor, SeedsAndDeletionsAreKept) {
    {
        auto sensor = Open();
        for (size_t slot = 0; slot < 3; ++slot) {
            ASSERT_EQ(sensor->SeedTemplate(slot, OtherHostsTemplate(100 + slot)), 0u);
        }
    }
    {
        auto sensor = Open();
        EXPECT_EQ(sensor->Templates()[2], OtherHostsTemplate(102));
        SensorClient client(*sensor);
        ASSERT_TRUE(client.Request(IOCTL_VENDOR_DELETERECORD, {1}, 0).ok);
    }
    {
        auto sensor = Open();
        const auto slots = sensor->Templates();
        EXPECT_EQ(slots[0], OtherHostsTemplate(100));
        EXPECT_EQ(slots[1], TemplateSlot{});
        EXPECT_EQ(slots[2], OtherHostsTemplate(102));
        SensorClient client(*sensor);
        ASSERT_TRUE(client.Request(IOCTL_VENDOR_DELETERECORD, {kDeleteAllSlots}, 0).ok);
    }
    auto sensor = Open();
    EXPECT_EQ(sensor->Templates(), std::vector<TemplateSlot>(5));
}

TEST_F(PersistentSensor, ARequestThatChangesNothingWritesNothing) {
    auto sensor = Open();
    SensorClient client(*sensor);
    const std::string file = ReadBytes(m_path);
    // Every write in the folder would fail: none is attempted.
    FailNext(WINPLAT_FILE_OPEN, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(client.Request(IOCTL_VENDOR_DELETERECORD, {3}, 0).ok);  // a free slot
    EXPECT_EQ(client.CaptureAndAccept(WINBIO_PURPOSE_IDENTIFY, 7), 0);
    EXPECT_TRUE(client.Request(IOCTL_VENDOR_IDENTIFYFEATURE, {}, 34).ok);
    EXPECT_EQ(sensor->SeedTemplate(4, TemplateSlot{}), 0u);
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_OPEN), 0u);
    EXPECT_EQ(ReadBytes(m_path), file);
}

TEST_F(PersistentSensor, ATemporaryLeftByACrashDoesNotStopTheNextSave) {
    simtest::WriteBytes(m_path + ".tmp", "half a fi");
    auto sensor = Open();
    ASSERT_EQ(sensor->SeedTemplate(0, OtherHostsTemplate(5)), 0u);
    EXPECT_EQ(m_folder.Listing(), "device.json");
    qorsim::DeviceState state;
    std::string error;
    ASSERT_TRUE(qorsim::ReadDeviceState(m_path, &state, &error)) << error;
    EXPECT_EQ(state.slots[0], OtherHostsTemplate(5));
}

// A scanner opens the state file for a moment without sharing delete: the
// save waits for it. Held through every retry, the request fails as any
// failed save does, with the file and the folder as they were.
TEST_F(PersistentSensor, ASaveWaitsForAScannerAndFailsCleanlyIfItNeverLetsGo) {
    auto sensor = Open();
    const std::wstring wide(m_path.begin(), m_path.end());  // an ASCII temporary folder
    const auto hold = [&] {
        return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };

    HANDLE scanner = hold();
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        CloseHandle(scanner);
    });
    EXPECT_EQ(sensor->SeedTemplate(0, OtherHostsTemplate(5)), 0u);
    releaser.join();
    EXPECT_EQ(m_folder.Listing(), "device.json");
    qorsim::DeviceState state;
    std::string error;
    ASSERT_TRUE(qorsim::ReadDeviceState(m_path, &state, &error)) << error;
    EXPECT_EQ(state.slots[0], OtherHostsTemplate(5));

    const std::vector<TemplateSlot> slots = sensor->Templates();
    const std::string file = ReadBytes(m_path);
    scanner = hold();
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    // An open file is never replaced.
    EXPECT_EQ(sensor->SeedTemplate(1, OtherHostsTemplate(6)), DWORD{ERROR_ACCESS_DENIED});
    CloseHandle(scanner);
    EXPECT_EQ(sensor->Templates(), slots);
    EXPECT_EQ(ReadBytes(m_path), file);
    EXPECT_EQ(m_folder.Listing(), "device.json");
}

struct FailedSave {
    const char* name;
    WINPLAT_FILE_CALL call;
    DWORD error;
};

void PrintTo(const FailedSave& fault, std::ostream* out) {
    *out << fault.name << " fails with " << fault.error;
}

class SaveFailure : public PersistentSensor, public testing::WithParamInterface<FailedSave> {};

// Whichever step of the save fails, the request fails with that step's error
// and the chip, the file and the folder stay as they were; the same request
// succeeds once the disk works again.
TEST_P(SaveFailure, LeavesTheChipAndTheFileAsTheyWere) {
    const FailedSave& fault = GetParam();
    auto sensor = Open();
    ASSERT_EQ(sensor->SeedTemplate(0, OtherHostsTemplate(50)), 0u);
    SensorClient client(*sensor);
    EnrollSamples(client, IOCTL_VENDOR_ENROLLBEGIN, 7);
    const std::vector<TemplateSlot> slots = sensor->Templates();
    const std::string file = ReadBytes(m_path);
    const auto commit = CommitMessage(2, simtest::AccountSid(1001));
    const auto expectUnchanged = [&] {
        EXPECT_EQ(sensor->Templates(), slots);
        EXPECT_EQ(ReadBytes(m_path), file);
        EXPECT_EQ(m_folder.Listing(), "device.json");
    };

    FailNext(fault.call, fault.error);
    simtest::IoResult result = client.Request(IOCTL_VENDOR_ENROLLCOMMIT, commit, 0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, fault.error);
    expectUnchanged();
    // As a commit the chip refused: the enrollment is still open.
    ASSERT_TRUE(sensor->CurrentEnrollment());
    EXPECT_EQ(sensor->CurrentEnrollment()->samples, 3u);

    FailNext(fault.call, fault.error);
    result = client.Request(IOCTL_VENDOR_DELETERECORD, {0}, 0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, fault.error);
    expectUnchanged();

    FailNext(fault.call, fault.error);
    result = client.Request(IOCTL_VENDOR_DELETERECORD, {kDeleteAllSlots}, 0);
    EXPECT_EQ(result.error, fault.error);
    expectUnchanged();

    FailNext(fault.call, fault.error);
    EXPECT_EQ(sensor->SeedTemplate(4, OtherHostsTemplate(51)), fault.error);
    expectUnchanged();

    WinplatClearFileFaults();
    ASSERT_TRUE(client.Request(IOCTL_VENDOR_ENROLLCOMMIT, commit, 0).ok);
    sensor.reset();
    EXPECT_TRUE(Open()->Templates()[1].inUse);
}

// A save closes its file after the rename, once the content is on disk and in
// place: a close that fails then loses nothing, and the commit is saved.
TEST_F(PersistentSensor, AFailingCloseAfterTheRenameLosesNothing) {
    auto sensor = Open();
    SensorClient client(*sensor);
    EnrollSamples(client, IOCTL_VENDOR_ENROLLBEGIN, 7);
    FailNext(WINPLAT_FILE_CLOSE, ERROR_GEN_FAILURE);
    EXPECT_TRUE(
        client.Request(IOCTL_VENDOR_ENROLLCOMMIT, CommitMessage(2, simtest::AccountSid(1001)), 0)
            .ok);
    EXPECT_EQ(m_folder.Listing(), "device.json");
    sensor.reset();
    EXPECT_TRUE(Open()->Templates()[0].inUse);
}

INSTANTIATE_TEST_SUITE_P(EachStep, SaveFailure,
                         testing::Values(FailedSave{"Open", WINPLAT_FILE_OPEN, ERROR_ACCESS_DENIED},
                                         FailedSave{"Write", WINPLAT_FILE_WRITE, ERROR_DISK_FULL},
                                         FailedSave{"Flush", WINPLAT_FILE_FLUSH, ERROR_GEN_FAILURE},
                                         FailedSave{"Rename", WINPLAT_FILE_RENAME,
                                                    ERROR_SHARING_VIOLATION}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
