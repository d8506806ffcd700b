// The table the export hands out, Attach's reading of the chip and the
// buffers it sizes from it, Detach and ClearContext.
#include <cstring>
#include <string>

#include "foundation/ioctl_codes.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

class StorageLifecycle : public StorageFixture {};

TEST_F(StorageLifecycle, TableHasItsVersionTypeSizeAndEverySlot) {
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->Version.MajorVersion, 5u);
    EXPECT_EQ(storage->Version.MinorVersion, 0u);
    EXPECT_EQ(storage->Type, static_cast<WINBIO_ADAPTER_TYPE>(WINBIO_ADAPTER_TYPE_STORAGE));
    // The 30 slots checked below take 240 bytes at 8 bytes a pointer, which leaves 32 for the
    // fields before them. The figure holds for 64-bit builds only.
    EXPECT_EQ(storage->Size, 272u);
    // Reads the table from Attach on as a plain array of pointers, which works because the slots
    // lie next to each other and have the same size.
    const auto* first = reinterpret_cast<void* const*>(&storage->Attach);
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_NE(first[i], nullptr) << "slot " << i;
    }
    EXPECT_EQ(WbioQueryStorageInterface(nullptr), E_POINTER);
}

// One chip and what Attach should make of it: the first fields set up the simulator, the last
// three are the values expected in the context.
struct ChipShape {
    const char* name;
    uint8_t slots;
    bool hostUuid;
    bool enrollNumUnknown;
    ULONG fingers;
    ULONG tableSize;
    ULONG databaseSize;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ChipShape.
// Failures then show the name instead of raw bytes.
void PrintTo(const ChipShape& shape, std::ostream* out) {
    *out << shape.name;
}

class AttachShapes : public StorageFixture, public ::testing::WithParamInterface<ChipShape> {};

TEST_P(AttachShapes, SizesTheBuffersFromTheChip) {
    const ChipShape& shape = GetParam();
    qorsim::SimConfig config;
    config.slotCount = shape.slots;
    config.hostUuidFlag = shape.hostUuid;
    config.getEnrollNumUnsupported = shape.enrollNumUnknown;
    ASSERT_EQ(Attach(config), S_OK);
    EXPECT_EQ(Context()->m_Fingers, shape.fingers);
    EXPECT_EQ(Context()->m_FwTemplateSize, shape.tableSize);
    EXPECT_EQ(Context()->m_DatabaseSize, shape.databaseSize);
    EXPECT_EQ(Context()->m_AccountSidSize, 28u);
    // A driver that does not know the enrollment request leaves host UUIDs off, even on a chip
    // that has them.
    const bool hostUuids = shape.hostUuid && !shape.enrollNumUnknown;
    EXPECT_EQ(Context()->m_bHostUuid != 0, hostUuids);
    if (hostUuids) {
        EXPECT_EQ(0, std::memcmp(Context()->m_HostUuid, config.hostUuid.data(), 16));
    }
}

// A table entry takes 52 bytes with host UUIDs and 35 without, and the database takes 124 bytes a
// finger. Ten fingers thus give 520 or 350, and 1240. The first chip has 4 slots but is sized for
// the default 10, and no slots give sizes of zero.
INSTANTIATE_TEST_SUITE_P(
    Chips, AttachShapes,
    ::testing::Values(ChipShape{"EnrollNumUnknown", 4, true, true, 10, 350, 1240},
                      ChipShape{"TenWithHostUuids", 10, true, false, 10, 520, 1240},
                      ChipShape{"NoSlots", 0, false, false, 0, 0, 0},
                      ChipShape{"Largest", 255, true, false, 255, 255 * 52, 31620}),
    [](const auto& info) { return std::string(info.param.name); });

// The default 10 slots are for a driver that does not know the request. On a
// chip of 12 slots they would cut the file at the next save and drop the
// templates in slots 10 and 11 at the next open: any other failure, a short
// answer included, fails Attach.
TEST_F(StorageLifecycle, EnrollParametersThatCannotBeReadFailAttach) {
    const struct {
        const char* name;
        DWORD error;  // 0: an answer of two bytes
        HRESULT expected;
    } cases[] = {
        {"Busy", ERROR_BUSY, WINBIO_E_DEVICE_FAILURE},
        {"Cancelled", ERROR_CANCELLED, WINBIO_E_CANCELED},
        {"DeviceError", ERROR_GEN_FAILURE, WINBIO_E_DEVICE_FAILURE},
        {"InvalidParameter", ERROR_INVALID_PARAMETER, WINBIO_E_DEVICE_FAILURE},
        {"ShortAnswer", 0, WINBIO_E_DEVICE_FAILURE},
        {"NotSupported", ERROR_NOT_SUPPORTED, S_OK},
        {"InvalidFunction", ERROR_INVALID_FUNCTION, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qorsim::SimConfig config;
        // Differs from the default of 10, so the finger count checked below can only come from the
        // fallback.
        config.slotCount = 12;
        // Built by hand, because the failure has to be armed before Attach sends its first
        // request.
        sim = std::make_unique<qorsim::SimulatedSensor>(config);
        if (c.error == 0) {
            sim->AnswerShort(IOCTL_VENDOR_GETENROLLNUM, 2);
        } else {
            sim->FailNext(IOCTL_VENDOR_GETENROLLNUM, c.error);
        }
        pipeline.SensorHandle = sim->Open();
        log.Mark();
        EXPECT_EQ(storage->Attach(&pipeline), c.expected);
        if (FAILED(c.expected)) {
            EXPECT_EQ(Context(), nullptr);
            EXPECT_TRUE(log.Has("StorageAdapterAttach",
                                "GetEnrollNum IoControl fail. LastErr:" + std::to_string(c.error)));
        } else {
            ASSERT_NE(Context(), nullptr);
            EXPECT_EQ(Context()->m_Fingers, 10u);
            EXPECT_TRUE(log.Has("StorageAdapterAttach",
                                "not support GetEnrollNum IoControl. Using default finger "
                                "numbers: 10. LastErr: " +
                                    std::to_string(c.error)));
            // Only a successful Attach leaves a context, and it must go before the next round or
            // that Attach would be refused.
            ASSERT_EQ(storage->Detach(&pipeline), S_OK);
        }
        CloseHandle(pipeline.SensorHandle);
        // Keeps a closed handle from being used or closed again after the loop.
        pipeline.SensorHandle = INVALID_HANDLE_VALUE;
    }
}

TEST_F(StorageLifecycle, HostUuidFailureLeavesNoContext) {
    qorsim::SimConfig config;
    config.hostUuidFlag = true;
    sim = std::make_unique<qorsim::SimulatedSensor>(config);
    // This request is made after the enrollment parameters were read, so Attach fails at a later
    // step than in the cases above and still must leave no context.
    sim->FailNext(IOCTL_VENDOR_GETHOSTUUID, ERROR_CANCELLED);
    pipeline.SensorHandle = sim->Open();
    EXPECT_EQ(storage->Attach(&pipeline), WINBIO_E_CANCELED);
    EXPECT_EQ(Context(), nullptr);
}

TEST_F(StorageLifecycle, SecondAttachIsRefusedAndKeepsTheFirst) {
    ASSERT_EQ(Attach(), S_OK);
    WINIBIO_STORAGE_CONTEXT* first = Context();
    EXPECT_EQ(storage->Attach(&pipeline), WINBIO_E_INVALID_DEVICE_STATE);
    // The same pointer shows that the refused call neither replaced nor freed the context in use.
    EXPECT_EQ(Context(), first);
    EXPECT_EQ(storage->Detach(&pipeline), S_OK);
    EXPECT_EQ(Context(), nullptr);
    // Without a context both Detach and ClearContext are refused, so a repeated Detach cannot free
    // anything twice.
    EXPECT_EQ(storage->Detach(&pipeline), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(storage->ClearContext(&pipeline), WINBIO_E_INVALID_DEVICE_STATE);
}

}  // namespace
}  // namespace storagetest
