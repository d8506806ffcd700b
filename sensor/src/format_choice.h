// The sample format asked of the sensor, chosen once per Attach.
#pragma once

#include "wbf.h"

// Leaves a chosen format alone. Otherwise takes the engine's preferred format
// and vendor format, then keeps the standard format only if the sensor lists
// it (ANSI 381 otherwise). A failure is logged under `operation` and returned.
// `pipeline` and its sensor context are not null.
HRESULT ChooseCaptureFormat(PWINBIO_PIPELINE pipeline, const char* operation);
