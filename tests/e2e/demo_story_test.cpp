// The demo story over the adapter libraries loaded from their files, as the
// service loads them, and over a fresh persistent simulated device.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "demo_story.h"
#include "host/adapter_kind.h"
#include "result_names.h"
#include "wbf.h"

namespace {

// One row per step of the report, matched by position, so a step added to or moved in the demo
// needs the same change here. lastResult may be a failure code: refusing an unknown finger is what
// the story wants.
struct ExpectedStep {
    const char* title;
    const char* lastOperation;
    HRESULT lastResult;
};

// Every step ends with the operation that decides it.
const ExpectedStep kStory[] = {
    {"Create a fresh simulated device", "another host's template on the chip", S_OK},
    {"Build the unit as the service does, and open a session", "SensorAdapterActivate", S_OK},
    {"Enroll a finger", "EngineAdapterCommitEnrollment", S_OK},
    {"Enroll a second user's finger, authenticated", "EngineAdapterCommitEnrollment", S_OK},
    {"Identify a known finger", "IdentifyFeatureSet", S_OK},
    {"Verify the finger against its account", "VerifyFeatureSet", S_OK},
    {"Verify an unknown finger against the account", "VerifyFeatureSet", WINBIO_E_NO_MATCH},
    {"Identify an unknown finger", "IdentifyFeatureSet", WINBIO_E_UNKNOWN_ID},
    {"Enroll a finger that is already enrolled", "EngineAdapterCheckForDuplicate",
     WINBIO_E_DUPLICATE_ENROLLMENT},
    {"A bad capture, retried", "IdentifyFeatureSet", S_OK},
    {"Authenticated identification", "IdentifyFeatureSetAuthenticated", S_OK},
    {"Delete a record", "DeleteRecord", S_OK},
    {"Reopen after the chip and the file went apart", "the unit's records", S_OK},
    {"Erase the database", "EraseDatabase", S_OK},
};

TEST(DemoStory, RunsAsExpectedOverTheLoadedLibraries) {
    wbiohost::DemoOptions options;
    options.libraryFolder = QOR_ADAPTER_LIBRARY_FOLDER;
    const wbiohost::DemoReport report = wbiohost::RunDemo(options);
    ASSERT_EQ(report.setupError, "");
    // The loop below uses one index for both the report and kStory, so unequal lengths must end
    // the test here.
    ASSERT_EQ(report.steps.size(), std::size(kStory));
    for (size_t i = 0; i < report.steps.size(); ++i) {
        const wbiohost::DemoStep& step = report.steps[i];
        SCOPED_TRACE(step.title);
        EXPECT_EQ(step.title, kStory[i].title);
        // back() needs at least one result, so an empty step stops the test.
        ASSERT_FALSE(step.results.empty());
        EXPECT_EQ(step.results.back().operation, kStory[i].lastOperation);
        // Compared as text, so that a mismatch prints names. The text carries the code too, so two
        // different codes cannot pass as equal.
        EXPECT_EQ(wbiohost::DescribeResult(step.results.back().result),
                  wbiohost::DescribeResult(kStory[i].lastResult));
        EXPECT_TRUE(step.asExpected) << step.verdict;
    }
    EXPECT_TRUE(report.AsExpected());
    std::ostringstream printed;
    wbiohost::PrintReport(report, printed);
    // The 14 is the number of rows in kStory, written out, so the two change together. This
    // summary must also be the last thing printed.
    const std::string last = "\n14 of 14 steps ran as expected.\n";
    EXPECT_EQ(printed.str().substr(printed.str().size() - last.size()), last) << printed.str();
}

// A failed load has to come back in setupError, naming the sensor library's file. No step has run
// then, and an empty list of steps must not count as a success.
TEST(DemoStory, ReportsLibrariesThatCannotBeLoaded) {
    wbiohost::DemoOptions options;
    options.libraryFolder = "/nonexistent-folder";
    const wbiohost::DemoReport report = wbiohost::RunDemo(options);
    EXPECT_NE(report.setupError.find(qorhost::InfoOf(qorhost::AdapterKind::Sensor).libraryFile),
              std::string::npos)
        << report.setupError;
    EXPECT_TRUE(report.steps.empty());
    EXPECT_FALSE(report.AsExpected());
}

TEST(ResultNames, NameAndCode) {
    EXPECT_EQ(wbiohost::DescribeResult(WINBIO_E_NO_MATCH), "WINBIO_E_NO_MATCH (0x80098005)");
    EXPECT_EQ(wbiohost::DescribeResult(S_OK), "S_OK (0x00000000)");
    // 0x8007 marks a wrapped Win32 error, and 0x10DF is 4319, ERROR_DEVICE_NOT_AVAILABLE.
    EXPECT_EQ(wbiohost::DescribeResult(static_cast<HRESULT>(0x800710DF)),
              "HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_AVAILABLE) (0x800710DF)");
    // A code without a known name falls back to the word HRESULT and still shows its digits.
    EXPECT_EQ(wbiohost::DescribeResult(static_cast<HRESULT>(0x80001234)), "HRESULT (0x80001234)");
}

}  // namespace
