// One biometric unit as the service runs it, for the benchmarks: the sensor and
// engine libraries attached to a pipeline over a simulated chip that holds one
// template, identifying a finger that matches it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/attached_pipeline.h"
#include "host/loaded_adapters.h"
#include "sim/simulated_sensor.h"

namespace benchlane {

// Points the common application data folder at a new temporary folder with the
// log folder in it, so the next Attach creates its log files there. Log file
// names carry the time to the second only: units attached within one second
// need folders of their own, or all but the first get a sink without a file.
// Returns the log folder. Without `createLogFolder` the log folder is left
// out, so the next Attach adds a sink without a file (one that writes nothing).
std::string UseNewLogFolder(bool createLogFolder = true);

// Removes every folder UseNewLogFolder made.
void RemoveLogFolders();

// The sensor and engine libraries, loaded once for the process.
const qorhost::LoadedAdapters& Adapters();

class IdentifyLane {
  public:
    // Attaches and activates the unit in a log folder of its own (adding one
    // log sink, with its own file unless `withLogFile` is false, to each library).
    explicit IdentifyLane(bool withLogFile = true);
    ~IdentifyLane();
    IdentifyLane(const IdentifyLane&) = delete;
    IdentifyLane& operator=(const IdentifyLane&) = delete;

    // Presents the enrolled finger, then StartCapture, the wait, FinishCapture,
    // PushDataToEngine and IdentifyFeatureSet. True when the finger was identified.
    bool Identify();

    qorsim::SimulatedSensor& Sim() { return *m_sim; }
    HANDLE Device() { return m_pipeline->SensorHandle(); }
    WINBIO_PIPELINE* Pipeline() { return m_pipeline->Get(); }
    const std::string& LogFolder() const { return m_logFolder; }

  private:
    std::string m_logFolder;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    std::unique_ptr<qorhost::AttachedPipeline> m_pipeline;
};

// What one identification sends to the driver and writes to the log.
struct RecordedIdentification {
    std::vector<qorsim::JournalEntry> requests;
    std::vector<std::string> logLines;  // each with its line feed
};
// Runs one identification on `lane` and records it. The lines are those that
// reach the lane's own log files, so the lane should be the only unit attached.
RecordedIdentification RecordOneIdentification(IdentifyLane& lane);

// The finger the lane's chip holds a template of.
inline constexpr uint32_t kEnrolledFinger = 41;

}  // namespace benchlane
