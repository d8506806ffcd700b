/*
 * Replays a recorded identification with little work around the requests themselves: the
 * constructor copies every input and sizes every output buffer up front, SendRequests issues the
 * requests in recorded order, and WriteLines appends the recorded log lines to the replay's file.
 * The lane and the recording are held by reference, so both must outlive the replay.
 */
#include "floor_replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/ioctl_codes.h"

namespace benchfloor {

FloorReplay::FloorReplay(benchlane::IdentifyLane& lane,
                         const benchlane::RecordedIdentification& recorded,
                         const std::string& folder)
    : m_lane(lane), m_recorded(recorded), m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    for (const qorsim::JournalEntry& request : recorded.requests) {
        m_inputs.push_back(request.input);
        m_outputs.emplace_back(request.outputSize);
    }
    // The counter gives each replay in the process its own name, floor1.txt, then floor2.txt.
    // O_EXCL makes the open fail when the folder already holds that name, so no earlier file is
    // overwritten.
    static int files = 0;
    const std::string path = folder + "/floor" + std::to_string(++files) + ".txt";
    m_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (m_file < 0 || m_event == nullptr) {
        std::perror("floor file");
        std::exit(1);
    }
}

FloorReplay::~FloorReplay() {
    ::close(m_file);
    CloseHandle(m_event);
}

bool FloorReplay::SendRequests() {
    const HANDLE device = m_lane.Device();
    for (size_t n = 0; n < m_recorded.requests.size(); ++n) {
        const qorsim::JournalEntry& request = m_recorded.requests[n];
        // The recording holds requests but no touches, so the finger is presented again ahead of
        // each capture.
        if (request.code == IOCTL_BIOMETRIC_CAPTURE_DATA) {
            m_lane.Sim().Touch(benchlane::kEnrolledFinger);
        }
        void* input = m_inputs[n].empty() ? nullptr : m_inputs[n].data();
        void* output = m_outputs[n].empty() ? nullptr : m_outputs[n].data();
        const DWORD inputSize = static_cast<DWORD>(m_inputs[n].size());
        const DWORD outputSize = static_cast<DWORD>(m_outputs[n].size());
        DWORD bytes = 0;
        if (!request.overlapped) {
            if (!DeviceIoControl(device, request.code, input, inputSize, output, outputSize, &bytes,
                                 nullptr)) {
                return false;
            }
            continue;
        }
        OVERLAPPED overlapped = {};
        overlapped.hEvent = m_event;
        // One event can serve every overlapped request because each is finished before the next
        // starts. ERROR_IO_PENDING means the request is under way, and the TRUE argument then
        // blocks until it completes; a request that succeeds at once skips the wait.
        if (!DeviceIoControl(device, request.code, input, inputSize, output, outputSize, nullptr,
                             &overlapped) &&
            (GetLastError() != ERROR_IO_PENDING ||
             !GetOverlappedResult(device, &overlapped, &bytes, TRUE))) {
            return false;
        }
    }
    return true;
}

void FloorReplay::WriteLines() {
    for (const std::string& line : m_recorded.logLines) {
        if (::write(m_file, line.data(), line.size()) < 0) {
            std::perror("write");
        }
    }
}

}  // namespace benchfloor
