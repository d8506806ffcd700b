/*
 * Lets a test stand in for the engine adapter. The table's two entries are static functions that
 * receive no object pointer, so they reach the live TestEngine through one file-level pointer, set
 * by the constructor and cleared by the destructor. A call made while an instance lives is
 * recorded there and then answered with whatever the test scripted.
 */
#include "test_engine.h"

#include <cstdlib>

namespace {
TestEngine* g_current = nullptr;
}  // namespace

TestEngine::TestEngine() {
    m_table.Version = {6, 0};
    m_table.Type = WINBIO_ADAPTER_TYPE_ENGINE;
    m_table.Size = sizeof(m_table);
    m_table.QueryPreferredFormat = &TestEngine::QueryPreferredFormat;
    m_table.AcceptSampleData = &TestEngine::AcceptSampleData;
    g_current = this;
}

TestEngine::~TestEngine() {
    g_current = nullptr;
}

HRESULT WINAPI TestEngine::QueryPreferredFormat(PWINBIO_PIPELINE,
                                                PWINBIO_REGISTERED_FORMAT standardFormat,
                                                PWINBIO_UUID vendorFormat) {
    // Without a live instance there is nowhere to record the call and no scripted answer to give,
    // so the process ends here.
    if (g_current == nullptr) {
        std::abort();
    }
    ++g_current->preferredCalls;
    *standardFormat = g_current->preferredFormat;
    *vendorFormat = g_current->preferredVendorFormat;
    return g_current->preferredResult;
}

HRESULT WINAPI TestEngine::AcceptSampleData(PWINBIO_PIPELINE pipeline, PWINBIO_BIR sampleBuffer,
                                            SIZE_T sampleSize, WINBIO_BIR_PURPOSE purpose,
                                            PWINBIO_REJECT_DETAIL rejectDetail) {
    if (g_current == nullptr) {
        std::abort();
    }
    AcceptCall call;
    call.pipeline = pipeline;
    call.address = sampleBuffer;
    const auto* bytes = reinterpret_cast<const uint8_t*>(sampleBuffer);
    call.sample.assign(bytes, bytes + sampleSize);
    call.size = sampleSize;
    call.purpose = purpose;
    // Recorded before the scripted result is returned, so a call scripted to fail is observed too.
    g_current->acceptCalls.push_back(std::move(call));
    *rejectDetail = g_current->acceptRejectDetail;
    return g_current->acceptResult;
}
