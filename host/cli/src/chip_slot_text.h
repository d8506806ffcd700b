// A template slot of the simulated chip as a person and a script read it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "sim/simulated_sensor.h"

namespace wbiohost {

// "S-1-5-21-...", "secure id <hex>", "GUID <hex>" by the slot's identity kind.
std::string ChipIdentityText(const qorsim::TemplateSlot& slot);

// The same identity as a JSON object (identity_json.h).
nlohmann::ordered_json ChipIdentityObject(const qorsim::TemplateSlot& slot);

}  // namespace wbiohost
