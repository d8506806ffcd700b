// An engine interface table with the two operations the sensor adapter calls,
// scripted and observed by the test. One instance at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "wbf.h"

struct AcceptCall {
    PWINBIO_PIPELINE pipeline = nullptr;
    // Kept only to compare with other pointers; the buffer may be gone by the time a test looks,
    // so read the contents from sample.
    const void* address = nullptr;
    std::vector<uint8_t> sample;  // copied during the call
    SIZE_T size = 0;
    WINBIO_BIR_PURPOSE purpose = 0;
};

class TestEngine {
  public:
    TestEngine();
    ~TestEngine();
    // Not copyable: the callbacks find the instance through a pointer set in the default
    // constructor, which a copy would not run.
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    // Points into this object, so it is valid only while the engine lives.
    const WINBIO_ENGINE_INTERFACE* Table() const { return &m_table; }

    // Script.
    HRESULT preferredResult = S_OK;
    WINBIO_REGISTERED_FORMAT preferredFormat = {WINBIO_ANSI_381_FORMAT_OWNER,
                                                WINBIO_ANSI_381_FORMAT_TYPE};
    WINBIO_UUID preferredVendorFormat = {
        0x01020304, 0x0506, 0x0708, {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10}};
    HRESULT acceptResult = S_OK;
    // Handed back on each accepted sample whatever acceptResult says, so a test can pair a failure
    // with a detail.
    WINBIO_REJECT_DETAIL acceptRejectDetail = 0;

    // Observations.
    int preferredCalls = 0;
    std::vector<AcceptCall> acceptCalls;

  private:
    static HRESULT WINAPI QueryPreferredFormat(PWINBIO_PIPELINE pipeline,
                                               PWINBIO_REGISTERED_FORMAT standardFormat,
                                               PWINBIO_UUID vendorFormat);
    static HRESULT WINAPI AcceptSampleData(PWINBIO_PIPELINE pipeline, PWINBIO_BIR sampleBuffer,
                                           SIZE_T sampleSize, WINBIO_BIR_PURPOSE purpose,
                                           PWINBIO_REJECT_DETAIL rejectDetail);
    // Value-initialised, so operations the constructor does not fill in stay null.
    WINBIO_ENGINE_INTERFACE m_table{};
};
