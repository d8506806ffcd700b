// The soak's figures drawn as an SVG: one small chart per figure over the
// cycles, each with its own scale from zero.
#pragma once

#include <string>
#include <vector>

#include "soak_samples.h"

namespace soak {

// Writes the plot to `path`; false when the file cannot be written.
bool WritePlot(const std::string& path, const std::vector<Sample>& samples);

}  // namespace soak
