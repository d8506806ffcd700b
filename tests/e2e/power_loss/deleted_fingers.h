// The power-loss check that a deletion reported done is done: on the device as
// the kill left it, before any open reconciles the database, no finger the
// child acknowledged as deleted identifies by the chip's own matching.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "finger.h"
#include "host/pipeline.h"

namespace powerloss {

// Checks the fingers of `deleted` that are not in `checked` yet, and adds them
// there: a finger's number is never used again, so one check is enough.
::testing::AssertionResult DeletedFingersDoNotIdentify(const qorhost::AdapterTables& tables,
                                                       const std::string& deviceFile,
                                                       const std::set<Finger>& deleted,
                                                       std::set<Finger>& checked);

}  // namespace powerloss
