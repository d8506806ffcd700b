// A template slot of the simulated chip as a person reads it.
#pragma once

#include <string>

#include "sim/simulated_sensor.h"

namespace wbiohost {

// "S-1-5-21-...", "secure id <hex>", "GUID <hex>" by the slot's identity kind.
std::string ChipIdentityText(const qorsim::TemplateSlot& slot);

}  // namespace wbiohost
