// A tiny driver whose answers each test scripts per control code, behind a
// device handle of the platform stand-in. Unlike the simulator it can answer
// with anything, including answers a real chip never gives.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "winplat_host.h"

struct RecordedRequest {
    DWORD code = 0;
    std::vector<uint8_t> input;
    DWORD outputSize = 0;
    std::vector<uint8_t> outputBefore;  // the output buffer as the adapter handed it over
    bool overlapped = false;
    bool queuesCompletionPacket = false;  // a completion port bound to the handle would hear of it
};

struct DriverReply {
    DWORD error = ERROR_SUCCESS;
    std::vector<uint8_t> output;         // copied into the output buffer, cut to its size
    std::optional<DWORD> bytesReturned;  // default: the bytes copied
    bool hold = false;  // overlapped requests only: stays pending until CompleteHeld

    static DriverReply Ok(std::vector<uint8_t> output = {}) {
        DriverReply reply;
        reply.output = std::move(output);
        return reply;
    }
    // Writes `output` but reports `bytesReturned`.
    static DriverReply Reporting(std::vector<uint8_t> output, DWORD bytesReturned) {
        DriverReply reply = Ok(std::move(output));
        reply.bytesReturned = bytesReturned;
        return reply;
    }
    static DriverReply Fail(DWORD error) {
        DriverReply reply;
        reply.error = error;
        return reply;
    }
    static DriverReply Hold() {
        DriverReply reply;
        reply.hold = true;
        return reply;
    }
};

class ScriptedDriver {
  public:
    using Handler = std::function<DriverReply(const RecordedRequest&)>;

    ScriptedDriver();
    ~ScriptedDriver();
    ScriptedDriver(const ScriptedDriver&) = delete;
    ScriptedDriver& operator=(const ScriptedDriver&) = delete;

    HANDLE Handle() const { return m_handle; }

    // Codes without a handler fail with ERROR_INVALID_FUNCTION.
    void On(DWORD code, Handler handler);
    void Answer(DWORD code, DriverReply reply);

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> Requests(DWORD code) const;
    size_t Count(DWORD code) const;
    size_t HeldCount() const;

    // Completes the oldest held request with `reply`; false when none is held.
    bool CompleteHeld(const DriverReply& reply);

  private:
    static void Dispatch(void* context, WINPLAT_IO_REQUEST* request);
    static void Cancel(void* context, WINPLAT_IO_REQUEST* request);
    static void Complete(WINPLAT_IO_REQUEST* request, const DriverReply& reply);

    mutable std::mutex m_mutex;
    std::map<DWORD, Handler> m_handlers;
    std::vector<RecordedRequest> m_requests;
    std::deque<WINPLAT_IO_REQUEST*> m_held;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
