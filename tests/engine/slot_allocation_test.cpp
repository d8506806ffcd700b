// After Attach, the first capture and the first export, no sensor or engine
// slot allocates on the heap: every slot is called over the loaded libraries
// and a simulated chip, and the calling thread's allocations are counted slot
// by slot (the driver's side behind DeviceIoControl and the finger are not:
// see driver_calls_not_counted.cpp). The one allocation the sensor must make
// is its capture buffer at the first StartCapture after Deactivate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "host/attached_pipeline.h"
#include "host/loaded_adapters.h"
#include "sim/simulated_sensor.h"
#include "slot_tour.h"

namespace {

constexpr uint32_t kEnrolledFinger = 41;

struct SlotCall {
    std::string slot;  // "<adapter>.<slot>"
    size_t allocations;
};

class SlotAllocations : public ::testing::Test {
  protected:
    void SetUp() override {
        qorhost::AdapterPaths paths = qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER);
        paths.storage.clear();
        const qorhost::LoadError error = qorhost::LoadAdapters(paths, &m_adapters);
        ASSERT_FALSE(error) << error.message;

        qorsim::TemplateSlot slot;
        slot.inUse = true;
        slot.hostUuid = m_sim.Config().hostUuid;
        slot.subFactor = 3;
        slot.identity = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0,    1,
                         0, 0, 0, 2, 0, 0, 0, 3, 0,  0, 0, 0xF4, 1};
        slot.finger = kEnrolledFinger;
        m_sim.SeedTemplate(0, slot);
        m_pipeline = std::make_unique<qorhost::AttachedPipeline>(
            qorhost::UniqueHandle(m_sim.Open()), m_adapters.Tables());
        const char* failed = "";
        ASSERT_EQ(m_pipeline->Open(&failed), S_OK) << failed;
    }

    void TearDown() override { m_pipeline.reset(); }

    // Every slot once; with `count`, each call's allocations in order.
    std::vector<SlotCall> Tour(bool count) {
        std::vector<SlotCall> calls;
        calls.reserve(128);
        slottour::TourSetting setting;
        setting.pipeline = m_pipeline->Get();
        setting.presentFinger = [this] {
            const alloccount::NotCounted finger;
            m_sim.Touch(kEnrolledFinger);
        };
        slottour::RunSlotTour(setting, [&](const char* adapter, const char* slot,
                                           const std::function<HRESULT()>& call) {
            if (!count) {
                call();
                return;
            }
            alloccount::StartCounting(alloccount::Counted::kThisThread);
            call();
            const size_t allocations = alloccount::StopCounting();
            calls.push_back({std::string(adapter) + "." + slot, allocations});
        });
        return calls;
    }

    qorhost::LoadedAdapters m_adapters;
    qorsim::SimulatedSensor m_sim;
    std::unique_ptr<qorhost::AttachedPipeline> m_pipeline;
};

TEST_F(SlotAllocations, NoSlotAllocatesButTheCaptureBufferAfterDeactivate) {
    Tour(false);  // the first capture and export allocate what the slots keep
    for (int round = 0; round < 2; ++round) {
        const std::vector<SlotCall> calls = Tour(true);
        ASSERT_GE(calls.size(), 66u) << "every slot but Attach and Detach";
        bool firstCapture = true;
        for (const SlotCall& call : calls) {
            // The previous tour ended with Deactivate, which frees the buffer.
            const size_t allowed = call.slot == "sensor.StartCapture" && firstCapture ? 1 : 0;
            if (call.slot == "sensor.StartCapture") {
                firstCapture = false;
            }
            EXPECT_EQ(call.allocations, allowed) << call.slot << " in round " << round;
        }
    }
}

}  // namespace
