// The sensor's attributes, asked for when the capture format is chosen.
#pragma once

#include "wbf.h"

// Fills the context's m_Attributes from the driver and returns the answer's
// WinBioHresult, or the mapped driver failure. `pipeline` is not null.
HRESULT _SensorAdapterGetAttributes(PWINBIO_PIPELINE pipeline);
