// Driving the simulated sensor the way a driver client does: raw DeviceIoControl
// on a device handle, synchronous or overlapped, and reading answers by byte offset.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/simulated_sensor.h"
#include "winplat_host.h"

namespace simtest {

struct IoResult {
    bool ok = false;
    DWORD error = 0;  // last error when !ok
    DWORD bytes = 0;
};

// A synchronous request.
IoResult Call(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output,
              DWORD outputSize);

// An overlapped request with its own event; the buffers live in the object.
class OverlappedCall {
  public:
    OverlappedCall(HANDLE device, DWORD code, std::vector<uint8_t> input, DWORD outputSize);
    ~OverlappedCall();
    OverlappedCall(const OverlappedCall&) = delete;
    OverlappedCall& operator=(const OverlappedCall&) = delete;

    // Result of DeviceIoControl itself: ok, or !ok with ERROR_IO_PENDING when pending.
    const IoResult& Started() const { return m_started; }
    bool Pending() const { return !m_started.ok && m_started.error == ERROR_IO_PENDING; }
    // Waits for the completion (GetOverlappedResult with wait TRUE).
    IoResult Wait();
    const std::vector<uint8_t>& Output() const { return m_output; }

  private:
    HANDLE m_device;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
    OVERLAPPED m_overlapped{};
    IoResult m_started;
};

// 32 bytes of WINBIO_CAPTURE_PARAMETERS as the sensor adapter builds them.
std::vector<uint8_t> CaptureParameters(uint8_t purpose, uint16_t owner = 0x001B,
                                       uint16_t type = 0x0401);

// Little-endian reads at a byte offset.
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}
inline uint64_t U64(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint64_t>(U32(b, at)) | static_cast<uint64_t>(U32(b, at + 4)) << 32;
}

// One device handle open on a simulator the client does not own.
struct SensorClient {
    explicit SensorClient(qorsim::SimulatedSensor& sensor);
    ~SensorClient();
    SensorClient(const SensorClient&) = delete;
    SensorClient& operator=(const SensorClient&) = delete;

    // Synchronous request with an output of `outputSize` bytes preset to `fill`.
    IoResult Request(DWORD code, const std::vector<uint8_t>& input, DWORD outputSize,
                     std::vector<uint8_t>* output = nullptr, uint8_t fill = 0xCD);
    // One overlapped capture with `presented` put before the sensor: the answer.
    std::vector<uint8_t> Capture(uint8_t purpose, const qorsim::ScriptedCapture& presented);
    // Capture of `finger` followed by IOCTL_VENDOR_ACCEPTSAMPLE: the accept status.
    uint8_t CaptureAndAccept(uint8_t purpose, uint32_t finger);

    qorsim::SimulatedSensor& sensor;
    HANDLE device;
};

// A simulator with one device handle open on it.
struct SimHarness {
    explicit SimHarness(qorsim::SimConfig config = {});

    IoResult Request(DWORD code, const std::vector<uint8_t>& input, DWORD outputSize,
                     std::vector<uint8_t>* output = nullptr, uint8_t fill = 0xCD) {
        return client.Request(code, input, outputSize, output, fill);
    }
    std::vector<uint8_t> Capture(uint8_t purpose, const qorsim::ScriptedCapture& presented) {
        return client.Capture(purpose, presented);
    }
    uint8_t CaptureAndAccept(uint8_t purpose, uint32_t finger) {
        return client.CaptureAndAccept(purpose, finger);
    }

    qorsim::SimulatedSensor sim;
    SensorClient client;
    HANDLE device;  // the client's
};

// A 32-byte identity value from its leading bytes.
qorsim::IdentityValue Identity(std::initializer_list<uint8_t> leading);
// An account SID S-1-5-21-a-b-c-rid (28 bytes) as an identity value.
qorsim::IdentityValue AccountSid(uint32_t rid);

}  // namespace simtest
