#include "finger_identification.h"

#include "service/service_unit.h"

namespace testsupport {

namespace {

enum class Answer { Identified, NotIdentified, NoCheck };

struct Check {
    Answer answer = Answer::NoCheck;
    std::string detail;
};

// A unit whose database cannot be opened and is not created: the open fails
// on a folder that does not exist, so nothing on the chip is reconciled away
// before the chip is asked.
qorservice::UnitConfiguration WithoutDatabase() {
    qorservice::UnitConfiguration configuration =
        qorservice::PackageConfiguration(L"/nonexistent-qor-folder/none.db");
    configuration.autoCreate = false;
    configuration.databaseRequired = false;
    return configuration;
}

Check Identify(const qorhost::AdapterTables& tables, qorsim::SimulatedSensor& sim,
               uint32_t finger) {
    qorservice::ServiceUnit unit(tables, qorhost::UniqueHandle(sim.Open()), WithoutDatabase());
    const char* failed = "";
    if (const HRESULT hr = unit.Create(&failed); FAILED(hr)) {
        return {Answer::NoCheck, std::string("the unit was not created: ") + failed};
    }
    if (const HRESULT hr = unit.OpenSession(); FAILED(hr)) {
        return {Answer::NoCheck, "no session opened: " + std::to_string(static_cast<unsigned>(hr))};
    }
    sim.Touch(finger);
    // The authenticated identification names any template the chip matched,
    // whatever its identity type (the plain one names account SIDs only).
    const qorservice::AuthenticatedOutcome identified = unit.IdentifyAuthenticated({});
    unit.CloseSession();
    if (identified.result == S_OK) {
        return {Answer::Identified, "the chip identified finger " + std::to_string(finger)};
    }
    if (identified.result == WINBIO_E_UNKNOWN_ID) {
        return {Answer::NotIdentified,
                "the chip knows no template of finger " + std::to_string(finger)};
    }
    return {Answer::NoCheck, std::string("identification failed at ") + identified.stage +
                                 " with " +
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
