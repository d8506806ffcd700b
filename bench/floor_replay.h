// The floor of an identification: the driver requests it sends, straight to
// the simulated driver, and the log lines it writes, straight to a file with
// write(2). What any host of this chip must do at least.
#pragma once

#include <string>
#include <vector>

#include "identify_lane.h"

namespace benchfloor {

class FloorReplay {
  public:
    // Replays onto `lane`'s device; writes the lines to a new file in `folder`.
    FloorReplay(benchlane::IdentifyLane& lane, const benchlane::RecordedIdentification& recorded,
                const std::string& folder);
    ~FloorReplay();
    FloorReplay(const FloorReplay&) = delete;
    FloorReplay& operator=(const FloorReplay&) = delete;

    // One identification's requests, a finger presented before its capture, and
    // its lines. False when a request failed.
    bool SendRequests();
    void WriteLines();

  private:
    benchlane::IdentifyLane& m_lane;
    const benchlane::RecordedIdentification& m_recorded;
    std::vector<std::vector<uint8_t>> m_inputs;
    std::vector<std::vector<uint8_t>> m_outputs;
    HANDLE m_event;
    int m_file;
};

}  // namespace benchfloor
