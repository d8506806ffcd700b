/*
 * Brings a pipeline's sensor, engine and optional storage adapters up through attach, init and
 * activate, and takes them down again. Open records each step that succeeded in m_done, and Close
 * undoes just those steps, so a partly opened pipeline is unwound correctly. A table of life slots
 * lets the same loops serve adapters whose interface types differ.
 */
#include "host/attached_pipeline.h"

namespace qorhost {

namespace {

enum Adapter { kSensor, kEngine, kStorage };

// One adapter's life slots and their names, whichever adapter it is.
struct LifeSlots {
    // Indexed by Open's step, so the order must match kAttached, kInitialised, kActivated.
    const char* names[3];  // Attach, PipelineInit, Activate
    PIBIO_PIPELINE_FN attach, init, activate, deactivate, cleanup, detach;
};

template <typename Table>
LifeSlots SlotsOf(const Table& table, const char* attach, const char* init, const char* activate) {
    return {{attach, init, activate}, table.Attach,          table.PipelineInit, table.Activate,
            table.Deactivate,         table.PipelineCleanup, table.Detach};
}

// Dereferences the adapter's interface unchecked: callers ask only for one that is present.
LifeSlots SlotsOf(const WINBIO_PIPELINE* p, int adapter) {
    switch (adapter) {
        case kSensor:
            return SlotsOf(*p->SensorInterface, "SensorAdapterAttach", "SensorAdapterPipelineInit",
                           "SensorAdapterActivate");
        case kEngine:
            return SlotsOf(*p->EngineInterface, "EngineAdapterAttach", "EngineAdapterPipelineInit",
                           "EngineAdapterActivate");
        default:
            return SlotsOf(*p->StorageInterface, "StorageAdapterAttach",
                           "StorageAdapterPipelineInit", "StorageAdapterActivate");
    }
}

}  // namespace

AttachedPipeline::AttachedPipeline(UniqueHandle device, const AdapterTables& tables)
    : m_pipeline(std::move(device), tables) {}

AttachedPipeline::~AttachedPipeline() {
    Close();
}

// A failure returns at once and undoes nothing; what was done waits for Close or the destructor.
HRESULT AttachedPipeline::Open(const char** failedSlot) {
    WINBIO_PIPELINE* p = m_pipeline.Get();
    if (p->SensorInterface == nullptr || p->EngineInterface == nullptr) {
        if (failedSlot != nullptr) {
            *failedSlot = "pipeline";
        }
        return E_POINTER;
    }
    const bool storage = p->StorageInterface != nullptr;
    // Attach in table order; PipelineInit and Activate with the storage first.
    const int attachOrder[] = {kSensor, kEngine, kStorage};
    const int activateOrder[] = {kStorage, kEngine, kSensor};
    // Each step finishes for all adapters before the next begins. If the engine's init fails, all
    // three are attached but only the storage is initialised, so Close cleans up the storage alone
    // and then detaches all three.
    for (int step = kAttached; step < kSteps; ++step) {
        for (const int adapter : step == kAttached ? attachOrder : activateOrder) {
            if (adapter == kStorage && !storage) {
                continue;
            }
            const LifeSlots slots = SlotsOf(p, adapter);
            const HRESULT hr = step == kAttached      ? slots.attach(p)
                               : step == kInitialised ? slots.init(p)
                                                      : slots.activate(p);
            if (FAILED(hr)) {
                if (failedSlot != nullptr) {
                    *failedSlot = slots.names[step];
                }
                return hr;
            }
            m_done[adapter][step] = true;
        }
    }
    return S_OK;
}

void AttachedPipeline::Close() {
    WINBIO_PIPELINE* p = m_pipeline.Get();
    // Results at teardown change nothing for the caller.
    // Sensor first, while engine and storage are still usable.
    for (const int adapter : {kSensor, kEngine, kStorage}) {
        if (m_done[adapter][kActivated]) {
            SlotsOf(p, adapter).deactivate(p);
        }
    }
    for (const int adapter : {kSensor, kEngine, kStorage}) {
        if (m_done[adapter][kInitialised]) {
            SlotsOf(p, adapter).cleanup(p);
        }
    }
    for (const int adapter : {kStorage, kEngine, kSensor}) {
        if (m_done[adapter][kAttached]) {
            SlotsOf(p, adapter).detach(p);
        }
        // Cleared flags make a second Close, such as the destructor's, do nothing.
        for (bool& done : m_done[adapter]) {
            done = false;
        }
    }
}

}  // namespace qorhost
