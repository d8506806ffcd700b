// The steps of the demo story, each run on the demo's unit and judged.
#pragma once

#include <string>

#include "demo_story.h"
#include "demo_unit.h"
#include "host/database_sequences.h"

namespace wbiohost::demo {

// Holds what the steps share: the unit under test, the device file and the database location.
// CreateDevice must come first, since it opens the unit that the other steps use.
class Story {
  public:
    Story(DemoUnit& unit, std::string deviceFile, qorhost::DatabaseLocation database);

    // Appends a line for the seeded template to `chip`, which must not be null.
    DemoStep CreateDevice(const qorsim::SimConfig& config, std::vector<std::string>* chip);
    DemoStep CreateTheDatabase();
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
    bool Capture(DemoStep& step, WINBIO_BIR_PURPOSE purpose, uint32_t finger);
    DemoStep Enroll(const char* title, uint32_t rid, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                    bool authenticated);
    // Number of records in the database, or 999 if they cannot be listed.
    size_t Records();

    // Not owned: the unit must outlive the story.
    DemoUnit& m_unit;
    std::string m_deviceFile;
    qorhost::DatabaseLocation m_database;
};

}  // namespace wbiohost::demo
