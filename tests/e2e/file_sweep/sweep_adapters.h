// The three adapter libraries, loaded once for the whole program.
#pragma once

#include "host/loaded_adapters.h"

namespace filesweep {

const qorhost::LoadedAdapters& SweepAdapters();

}  // namespace filesweep
