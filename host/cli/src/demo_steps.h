// The steps of the demo story, each a client's operations on the demo's unit
// as the service runs them, and judged.
#pragma once

#include <string>

#include "demo_story.h"
#include "demo_unit.h"

namespace wbiohost::demo {

class Story {
  public:
    Story(DemoUnit& unit, std::string deviceFile);

    DemoStep CreateDevice(const qorsim::SimConfig& config, std::vector<std::string>* chip);
    DemoStep BuildTheUnit();
    DemoStep EnrollAlice();
    DemoStep EnrollBobAuthenticated();
    DemoStep IdentifyAlice();
    DemoStep VerifyAlice();
    DemoStep VerifyStranger();
    DemoStep IdentifyStranger();
    DemoStep DuplicateRefused();
    DemoStep BadCaptureRetried();
    DemoStep IdentifyBobAuthenticated();
    DemoStep DeleteAlice();
    DemoStep ReopenAfterDivergence();
    DemoStep Erase();

  private:
    // The unit built anew; its creation's slots become the step's results.
    bool Open(DemoStep& step);
    // Begin, the captures of `finger` and the commit, each a result of `step`.
    qorservice::EnrollCommitOutcome EnrollFinger(DemoStep& step, const WINBIO_IDENTITY& identity,
                                                 WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                                 uint32_t finger, bool authenticated,
                                                 unsigned* samples);
    DemoStep Enroll(const char* title, uint32_t rid, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                    bool authenticated);
    size_t Records();

    DemoUnit& m_unit;
    std::string m_deviceFile;
};

}  // namespace wbiohost::demo
