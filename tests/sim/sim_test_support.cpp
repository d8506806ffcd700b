/*
 * Sends control requests to a simulated sensor and hands back the outcome with the answer bytes.
 * Call blocks on a request without an OVERLAPPED; OverlappedCall starts one in its constructor and
 * collects it in Wait, owning the buffers and event in between. SensorClient::Request takes the
 * first path and Capture the second. CaptureAndAccept runs both in that order on the same handle,
 * because the accept refers to the capture before it.
 */
#include "sim_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"

namespace simtest {

IoResult Call(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output,
              DWORD outputSize) {
    IoResult result;
    // Cleared so that an error left by an earlier call cannot be reported as this one's.
    SetLastError(0);
    result.ok = DeviceIoControl(device, code, const_cast<void*>(input), inputSize, output,
                                outputSize, &result.bytes, nullptr) != FALSE;
    if (!result.ok) {
        result.error = GetLastError();
        result.bytes = 0;
    }
    return result;
}

OverlappedCall::OverlappedCall(HANDLE device, DWORD code, std::vector<uint8_t> input,
                               DWORD outputSize)
    : m_device(device), m_input(std::move(input)), m_output(outputSize, 0xCD) {
    // Manual-reset, so the signal stays set for a later GetOverlappedResult on the same request.
    m_overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD bytes = 0;
    SetLastError(0);
    m_started.ok = DeviceIoControl(device, code, m_input.empty() ? nullptr : m_input.data(),
                                   static_cast<DWORD>(m_input.size()),
                                   m_output.empty() ? nullptr : m_output.data(), outputSize, &bytes,
                                   &m_overlapped) != FALSE;
    m_started.error = m_started.ok ? 0 : GetLastError();
    m_started.bytes = bytes;
}

OverlappedCall::~OverlappedCall() {
    // Never leave a request outstanding on buffers that are about to go.
    if (Pending()) {
        CancelIoEx(m_device, &m_overlapped);
        DWORD bytes = 0;
        // Cancelling only asks for an end; this blocking wait makes sure the request has finished
        // before the vectors and m_overlapped are freed.
        GetOverlappedResult(m_device, &m_overlapped, &bytes, TRUE);
    }
    CloseHandle(m_overlapped.hEvent);
}

IoResult OverlappedCall::Wait() {
    // A request refused at the start has no completion to wait for, so its start result is the
    // answer.
    if (!m_started.ok && m_started.error != ERROR_IO_PENDING) {
        return m_started;
    }
    IoResult result;
    SetLastError(0);
    result.ok = GetOverlappedResult(m_device, &m_overlapped, &result.bytes, TRUE) != FALSE;
    result.error = result.ok ? 0 : GetLastError();
    m_started = result;  // collected: nothing left to cancel
    return result;
}

std::vector<uint8_t> CaptureParameters(uint8_t purpose, uint16_t owner, uint16_t type) {
    std::vector<uint8_t> params(32, 0);
    params[0] = 32;
    params[4] = purpose;
    // Both identifiers go in low byte first: the default owner 0x001B becomes 1B 00.
    params[6] = static_cast<uint8_t>(owner);
    params[7] = static_cast<uint8_t>(owner >> 8);
    params[8] = static_cast<uint8_t>(type);
    params[9] = static_cast<uint8_t>(type >> 8);
    params[28] = 0x20;
    return params;
}

SensorClient::SensorClient(qorsim::SimulatedSensor& sensor)
    : sensor(sensor), device(sensor.Open()) {
    EXPECT_NE(device, INVALID_HANDLE_VALUE);
}

SensorClient::~SensorClient() {
    CloseHandle(device);
}

IoResult SensorClient::Request(DWORD code, const std::vector<uint8_t>& input, DWORD outputSize,
                               std::vector<uint8_t>* output, uint8_t fill) {
    std::vector<uint8_t> local;
    std::vector<uint8_t>& out = output != nullptr ? *output : local;
    // Old contents are dropped, so bytes the driver did not write show as fill.
    out.assign(outputSize, fill);
    return Call(device, code, input.empty() ? nullptr : input.data(),
                static_cast<DWORD>(input.size()), out.empty() ? nullptr : out.data(), outputSize);
}

std::vector<uint8_t> SensorClient::Capture(uint8_t purpose,
                                           const qorsim::ScriptedCapture& presented) {
    // Queued first, so that the finger is available when the capture starts.
    sensor.QueueCaptures({presented});
    OverlappedCall call(device, IOCTL_BIOMETRIC_CAPTURE_DATA, CaptureParameters(purpose),
                        kCaptureBufferSize);
    const IoResult result = call.Wait();
    EXPECT_TRUE(result.ok) << "capture failed with " << result.error;
    return call.Output();
}

uint8_t SensorClient::CaptureAndAccept(uint8_t purpose, uint32_t finger) {
    Capture(purpose, {qorsim::CaptureKind::Good, finger});
    std::vector<uint8_t> status;
    const IoResult result = Request(IOCTL_VENDOR_ACCEPTSAMPLE, {purpose}, 1, &status);
    EXPECT_TRUE(result.ok) << "accept failed with " << result.error;
    // The byte was preset to 0xCD, so an accept that fails without writing it does not read as
    // status 0.
    return status.at(0);
}

// Members are built in declaration order and destroyed in reverse, so the client's handle closes
// before the simulator goes.
SimHarness::SimHarness(qorsim::SimConfig config)
    : sim(std::move(config)), client(sim), device(client.device) {}

qorsim::IdentityValue Identity(std::initializer_list<uint8_t> leading) {
    qorsim::IdentityValue value{};
    // Extra leading bytes are cut off at the value's size; a shorter list leaves zeros behind it.
    std::copy_n(leading.begin(), std::min(leading.size(), value.size()), value.begin());
    return value;
}

qorsim::IdentityValue AccountSid(uint32_t rid) {
    qorsim::IdentityValue value{};
    const uint32_t subAuthorities[] = {21, 0x11111111, 0x22222222, 0x33333333, rid};
    value[0] = 1;  // revision
    value[1] = 5;  // sub-authorities
    value[7] = 5;  // NT authority
    for (size_t i = 0; i < 5; ++i) {
        for (size_t b = 0; b < 4; ++b) {
            // Little-endian from offset 8: rid 1001 (0x3E9) fills bytes 24 to 27 with E9 03 00 00.
            value[8 + 4 * i + b] = static_cast<uint8_t>(subAuthorities[i] >> (8 * b));
        }
    }
    return value;
}

}  // namespace simtest
