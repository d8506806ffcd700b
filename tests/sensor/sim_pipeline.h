// A sensor pipeline over the simulated sensor, with a test engine. The
// simulator completes captures from its own thread, so these tests run under
// the thread sanitizer as well.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "loaded_adapter.h"
#include "sim/simulated_sensor.h"
#include "test_engine.h"

// Long enough never to matter; only guards against a hang.
inline constexpr std::chrono::seconds kHangGuard{20};

// The device handle goes before the simulator does.
struct SimDevice {
    explicit SimDevice(qorsim::SimConfig config = {}) : sim(std::move(config)) {}
    ~SimDevice() { CloseHandle(handle); }
    qorsim::SimulatedSensor sim;
    HANDLE handle = sim.Open();
};

class SimPipelineTest : public ::testing::Test {
  protected:
    const WINBIO_SENSOR_INTERFACE& t() const { return pipeline.table(); }
    qorsim::SimulatedSensor& sim() { return device.sim; }

    // One capture: StartCapture, then `present` once the capture is pending,
    // then FinishCapture.
    template <typename Present>
    HRESULT Capture(Present present, WINBIO_REJECT_DETAIL& reject,
                    WINBIO_BIR_PURPOSE purpose = WINBIO_PURPOSE_IDENTIFY) {
        LPOVERLAPPED overlapped = nullptr;
        const HRESULT started = t().StartCapture(pipeline.get(), purpose, &overlapped);
        EXPECT_EQ(started, S_OK);
        if (started != S_OK) {
            return started;
        }
        EXPECT_TRUE(sim().WaitForPendingCapture(kHangGuard));
        present(sim());
        reject = 0xA5A5A5A5u;
        return t().FinishCapture(pipeline.get(), &reject);
    }
    HRESULT CaptureFinger(WINBIO_REJECT_DETAIL& reject,
                          WINBIO_BIR_PURPOSE purpose = WINBIO_PURPOSE_IDENTIFY) {
        return Capture([](qorsim::SimulatedSensor& s) { s.Touch(3); }, reject, purpose);
    }

    SimDevice device;
    TestEngine engine;
    TestPipeline pipeline{device.handle, engine.Table()};
};
