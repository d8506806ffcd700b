// The slot-level callers' pipeline: the adapters' life slots in the service's
// order, and only what was done undone when it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_tables.h"
#include "host/attached_pipeline.h"

namespace {

// The values index kSlots, so both lists have to keep the same order: kCleanup is 4 and kSlots[4]
// is "PipelineCleanup".
enum Life { kAttach, kInit, kActivate, kDeactivate, kCleanup, kDetach };
constexpr const char* kAdapters[] = {"sensor", "engine", "storage"};
constexpr const char* kSlots[] = {"Attach",     "PipelineInit",    "Activate",
                                  "Deactivate", "PipelineCleanup", "Detach"};

// Global because a table slot is a plain function pointer with no place for captured state. The
// test clears it before each case.
std::vector<std::string> g_calls;
std::string g_failing;  // the "<adapter>.<slot>" that fails

// Each adapter and slot pair becomes a function of its own, which is how a recorder knows who it
// is: Record<1, kActivate> logs "engine.Activate".
template <int Adapter, int Slot>
HRESULT WINAPI Record(PWINBIO_PIPELINE) {
    const std::string call = std::string(kAdapters[Adapter]) + "." + kSlots[Slot];
    // Logged before the result is chosen, so a slot that fails still appears in the expected
    // calls, although its undoing slot does not.
    g_calls.push_back(call);
    return call == g_failing ? E_FAIL : S_OK;
}

// Replaces the six life slots and leaves the remaining operation slots on the stub that faketables
// put there.
template <int Adapter, typename Table>
void Recording(Table& table) {
    table.Attach = &Record<Adapter, kAttach>;
    table.PipelineInit = &Record<Adapter, kInit>;
    table.Activate = &Record<Adapter, kActivate>;
    table.Deactivate = &Record<Adapter, kDeactivate>;
    table.PipelineCleanup = &Record<Adapter, kCleanup>;
    table.Detach = &Record<Adapter, kDetach>;
}

// Within a stage the undoing runs in the reverse of the doing: Attach goes sensor, engine, storage
// and Detach goes storage, engine, sensor. A stage is undone only for adapters that got through
// it: when engine.Activate fails, storage alone is deactivated, while cleanup and detach still
// cover all three.
TEST(AttachedPipeline, RunsTheServicesOrderAndUndoesOnlyWhatWasDone) {
    WINBIO_SENSOR_INTERFACE sensor = faketables::Sensor();
    WINBIO_ENGINE_INTERFACE engine = faketables::Engine();
    WINBIO_STORAGE_INTERFACE storage = faketables::Storage();
    Recording<0>(sensor);
    Recording<1>(engine);
    Recording<2>(storage);
    using Calls = std::vector<std::string>;
    const struct {
        const char* name;
        bool withStorage;
        std::string failing;
        const char* failedSlot;  // empty: the pipeline opens
        Calls calls;
    } cases[] = {
        {"all three",
         true,
         "",
         "",
         {"sensor.Attach", "engine.Attach", "storage.Attach", "storage.PipelineInit",
          "engine.PipelineInit", "sensor.PipelineInit", "storage.Activate", "engine.Activate",
          "sensor.Activate", "sensor.Deactivate", "engine.Deactivate", "storage.Deactivate",
          "sensor.PipelineCleanup", "engine.PipelineCleanup", "storage.PipelineCleanup",
          "storage.Detach", "engine.Detach", "sensor.Detach"}},
        {"no storage",
         false,
         "",
         "",
         {"sensor.Attach", "engine.Attach", "engine.PipelineInit", "sensor.PipelineInit",
          "engine.Activate", "sensor.Activate", "sensor.Deactivate", "engine.Deactivate",
          "sensor.PipelineCleanup", "engine.PipelineCleanup", "engine.Detach", "sensor.Detach"}},
        {"engine's Activate fails",
         true,
         "engine.Activate",
         "EngineAdapterActivate",
         {"sensor.Attach", "engine.Attach", "storage.Attach", "storage.PipelineInit",
          "engine.PipelineInit", "sensor.PipelineInit", "storage.Activate", "engine.Activate",
          "storage.Deactivate", "sensor.PipelineCleanup", "engine.PipelineCleanup",
          "storage.PipelineCleanup", "storage.Detach", "engine.Detach", "sensor.Detach"}},
        {"storage's Attach fails",
         true,
         "storage.Attach",
         "StorageAdapterAttach",
         {"sensor.Attach", "engine.Attach", "storage.Attach", "engine.Detach", "sensor.Detach"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        // An empty name matches no call, since a logged call contains a dot, so every slot then
        // succeeds.
        g_failing = c.failing;
        {
            // The inner block ends the pipeline's life before g_calls is compared, so the undoing
            // calls are in the log by then.
            qorhost::AttachedPipeline pipeline(
                qorhost::UniqueHandle(), {&sensor, &engine, c.withStorage ? &storage : nullptr});
            const char* failed = "";
            const HRESULT hr = pipeline.Open(&failed);
            EXPECT_EQ(hr, *c.failedSlot == '\0' ? S_OK : E_FAIL);
            EXPECT_STREQ(failed, c.failedSlot);
        }
        EXPECT_EQ(g_calls, c.calls);
    }
}

}  // namespace
