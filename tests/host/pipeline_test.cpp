// Interface tables checked in process, and a pipeline over a simulated sensor.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_tables.h"
#include "foundation/ioctl_codes.h"
#include "host/interface_check.h"
#include "host/pipeline.h"
#include "sim/simulated_sensor.h"

namespace {

using qorhost::AdapterKind;
using qorhost::LoadFailure;

// Reads a T at a raw byte offset, so that a test can check the binary layout without going through
// the struct's member names. The copy avoids alignment and aliasing trouble. The caller must keep
// offset + sizeof(T) within the object.
template <typename T>
T At(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof(T));
    return value;
}

TEST(InterfaceCheck, NamesTheLastSlotOfEachTable) {
    auto sensor = faketables::Sensor();
    auto engine = faketables::Engine();
    auto storage = faketables::Storage();
    // The untouched tables must pass first. Otherwise the failures below could come from something
    // other than the cleared slots.
    EXPECT_FALSE(qorhost::CheckInterfaceTable(AdapterKind::Sensor, &sensor));
    EXPECT_FALSE(qorhost::CheckInterfaceTable(AdapterKind::Engine, &engine));
    EXPECT_FALSE(qorhost::CheckInterfaceTable(AdapterKind::Storage, &storage));

    // Slots count from 0, so 30, 40 and 29 are the last of 31, 41 and 30 slots. Sensor slot 30
    // lies at byte 32 + 30 * 8 = 272. A check that stopped one slot early would miss these.
    faketables::ClearSlot(sensor, 30);
    faketables::ClearSlot(engine, 40);
    faketables::ClearSlot(storage, 29);
    // Storage now has two empty slots, 29 and 0. The message expected below names slot 0, so the
    // lowest empty slot is the one reported.
    faketables::ClearSlot(storage, 0);
    const struct {
        AdapterKind kind;
        const void* table;
        const char* message;
    } cases[] = {
        {AdapterKind::Sensor, &sensor, "slot 30 (FinishNotifyWake) is empty"},
        {AdapterKind::Engine, &engine, "slot 40 (IdentifyFeatureSetAuthenticated) is empty"},
        {AdapterKind::Storage, &storage, "slot 0 (Attach) is empty"},
    };
    for (const auto& c : cases) {
        const auto error = qorhost::CheckInterfaceTable(c.kind, c.table);
        EXPECT_EQ(error.failure, LoadFailure::EmptySlot);
        EXPECT_EQ(error.message, c.message);
    }
}

// Starts with all three head fields wrong and corrects them one at a time. The failure reported at
// each stage shows which check comes first.
TEST(InterfaceCheck, ChecksVersionBeforeTypeBeforeSize) {
    auto engine = faketables::Engine();
    engine.Version.MinorVersion = 1;
    engine.Type = WINBIO_ADAPTER_TYPE_SENSOR;
    engine.Size = 1;
    EXPECT_EQ(qorhost::CheckInterfaceTable(AdapterKind::Engine, &engine).failure,
              LoadFailure::WrongVersion);
    // The version is right again while type and size are still wrong, so the type must be named
    // next.
    engine.Version.MinorVersion = 0;
    EXPECT_EQ(qorhost::CheckInterfaceTable(AdapterKind::Engine, &engine).failure,
              LoadFailure::WrongType);
    // Only the size of 1 is still wrong now.
    engine.Type = WINBIO_ADAPTER_TYPE_ENGINE;
    EXPECT_EQ(qorhost::CheckInterfaceTable(AdapterKind::Engine, &engine).failure,
              LoadFailure::WrongSize);
    // A sensor table offered as a storage table fails on its version already.
    auto sensor = faketables::Sensor();
    // The type differs as well, but the version decides first: 6.0 where a storage table needs
    // 5.0.
    EXPECT_EQ(qorhost::CheckInterfaceTable(AdapterKind::Storage, &sensor).message,
              "interface version 6.0, expected 5.0");
}

// Adapters reach the pipeline as a binary structure, so the test reads it by offset. The simulator
// and the engine table are declared before the pipeline and therefore outlive it, which matters
// because the pipeline uses a handle from one and a pointer to the other.
TEST(Pipeline, HoldsTheDeviceAndTheTablesInTheirPlaces) {
    qorsim::SimulatedSensor sim;
    const auto engine = faketables::Engine();
    qorhost::AdapterTables tables;
    tables.engine = &engine;
    // The UniqueHandle takes over the handle that Open returns, and the test does not close it
    // itself.
    qorhost::Pipeline pipeline(qorhost::UniqueHandle(sim.Open()), tables);
    const WINBIO_PIPELINE* p = pipeline.Get();

    // Byte offsets of WINBIO_PIPELINE (Windows x64).
    EXPECT_EQ(At<HANDLE>(p, 0), pipeline.SensorHandle());
    EXPECT_NE(pipeline.SensorHandle(), INVALID_HANDLE_VALUE);
    // The two handles after the sensor's are unused and must hold INVALID_HANDLE_VALUE, not null.
    EXPECT_EQ(At<HANDLE>(p, 8), INVALID_HANDLE_VALUE);
    EXPECT_EQ(At<HANDLE>(p, 16), INVALID_HANDLE_VALUE);
    EXPECT_EQ(At<const void*>(p, 24), nullptr);
    // Compares addresses: the pipeline points at the caller's table and makes no copy. The sensor
    // and storage pointers on either side stay null because those tables were not supplied.
    EXPECT_EQ(At<const void*>(p, 32), &engine);
    EXPECT_EQ(At<const void*>(p, 40), nullptr);
    // Visits offsets 48, 56, 64 and 72, the four context pointers, which must be null before an
    // adapter attaches and sets its own.
    for (size_t context = 48; context <= 72; context += 8) {
        EXPECT_EQ(At<const void*>(p, context), nullptr) << context;
    }

    // A slot of the table runs on the pipeline, and the handle reaches the sensor.
    EXPECT_EQ(p->EngineInterface->Attach(pipeline.Get()), S_OK);
    uint8_t answer[3] = {};
    DWORD bytes = 0;
    // Must stop on failure, because answer would still hold its initial zeros and the comparison
    // below would mean nothing.
    ASSERT_TRUE(DeviceIoControl(p->SensorHandle, IOCTL_VENDOR_GETENROLLNUM, nullptr, 0, answer,
                                sizeof(answer), &bytes, nullptr));
    EXPECT_EQ(answer[1], sim.Config().slotCount);
    // The count proves that the request arrived at this simulator, and arrived once.
    EXPECT_EQ(sim.CountRequests(IOCTL_VENDOR_GETENROLLNUM), 1u);
}

TEST(UniqueHandle, ClosesOnceAndHandsOver) {
    qorsim::SimulatedSensor sim;
    qorhost::UniqueHandle first(sim.Open());
    ASSERT_TRUE(first.Valid());
    // Moving must empty the source. If both objects kept the handle, both destructors would close
    // it.
    qorhost::UniqueHandle second(std::move(first));
    EXPECT_FALSE(first.Valid());
    EXPECT_TRUE(second.Valid());
    // Release gives up ownership without closing, so the raw handle is now the test's to close.
    const HANDLE raw = second.Release();
    EXPECT_FALSE(second.Valid());
    // Succeeds only if the handle is still open, which shows that neither the move nor Release
    // closed it.
    EXPECT_TRUE(CloseHandle(raw));
}

}  // namespace
