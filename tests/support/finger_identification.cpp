/*
 * Opens a new unit over the simulated sensor, captures one touch of the finger and asks the chip
 * who it is. The run ends in one of three answers, and both public checks share it: each turns
 * just its own answer into success. A run that could not be carried through is neither yes nor no,
 * so it fails both checks, and one check is not the negation of the other.
 */
#include "finger_identification.h"

#include "host/biometric_unit.h"

namespace testsupport {

namespace {

enum class Answer { Identified, NotIdentified, NoCheck };

struct Check {
    Answer answer = Answer::NoCheck;
    std::string detail;
};

Check Identify(const qorhost::AdapterTables& tables, qorsim::SimulatedSensor& sim,
               uint32_t finger) {
    qorhost::Pipeline pipeline(qorhost::UniqueHandle(sim.Open()), tables);
    qorhost::BiometricUnit unit(pipeline);
    const char* failed = "";
    if (const HRESULT hr = unit.Open(&failed); FAILED(hr)) {
        return {Answer::NoCheck, std::string("the unit did not open: ") + failed};
    }
    sim.Touch(finger);
    const qorhost::CaptureOutcome capture = unit.Capture(WINBIO_PURPOSE_IDENTIFY);
    if (FAILED(capture.result)) {
        return {Answer::NoCheck, std::string("the capture failed at ") + capture.stage};
    }
    // The authenticated identification names any template the chip matched,
    // whatever its identity type (the plain one names account SIDs only).
    const qorhost::AuthenticatedOutcome identified = unit.IdentifyAuthenticated({});
    // Compared with S_OK rather than through SUCCEEDED, so another success code, S_FALSE say,
    // counts as no check and not as an identified finger.
    if (identified.result == S_OK) {
        return {Answer::Identified, "the chip identified finger " + std::to_string(finger)};
    }
    if (identified.result == WINBIO_E_UNKNOWN_ID) {
        return {Answer::NotIdentified,
                "the chip knows no template of finger " + std::to_string(finger)};
    }
    // The code is printed in unsigned decimal: E_FAIL, 0x80004005, reads 2147500037.
    return {Answer::NoCheck, "identification failed with " +
                                 std::to_string(static_cast<unsigned>(identified.result))};
}

}  // namespace

::testing::AssertionResult FingerIdentifies(const qorhost::AdapterTables& tables,
                                            qorsim::SimulatedSensor& sim, uint32_t finger) {
    const Check check = Identify(tables, sim, finger);
    if (check.answer == Answer::Identified) {
        return ::testing::AssertionSuccess() << check.detail;
    }
    return ::testing::AssertionFailure() << check.detail;
}

::testing::AssertionResult FingerDoesNotIdentify(const qorhost::AdapterTables& tables,
                                                 qorsim::SimulatedSensor& sim, uint32_t finger) {
    const Check check = Identify(tables, sim, finger);
    // NoCheck falls to the failure below as well, so a unit that did not open cannot pass for a
    // finger the chip does not know.
    if (check.answer == Answer::NotIdentified) {
        return ::testing::AssertionSuccess() << check.detail;
    }
    return ::testing::AssertionFailure() << check.detail;
}

}  // namespace testsupport
