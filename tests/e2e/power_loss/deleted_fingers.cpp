/*
 * Asks the chip about each deleted finger that has not been checked before and stops at the first
 * that still identifies. The caller keeps the checked set between calls, so repeated checks of a
 * growing deleted set cost only the new fingers.
 */
#include "deleted_fingers.h"

#include "finger_identification.h"
#include "sim/device_state.h"

namespace powerloss {

::testing::AssertionResult DeletedFingersDoNotIdentify(const qorhost::AdapterTables& tables,
                                                       const std::string& deviceFile,
                                                       const std::set<Finger>& deleted,
                                                       std::set<Finger>& checked) {
    for (const Finger& finger : deleted) {
        if (checked.count(finger) != 0) {
            continue;
        }
        std::string problem;
        // Opened anew for each finger, so every check starts from the device file.
        const auto sensor = qorsim::OpenPersistentSensor(deviceFile, &problem);
        if (sensor == nullptr) {
            return ::testing::AssertionFailure() << "the device did not open: " << problem;
        }
        const ::testing::AssertionResult gone =
            testsupport::FingerDoesNotIdentify(tables, *sensor, SignatureOf(finger));
        if (!gone) {
            return ::testing::AssertionFailure()
                   << NameOf(finger) << " was reported deleted: " << gone.message();
        }
        // Reached only after a pass, so a finger that failed stays unchecked.
        checked.insert(finger);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace powerloss
