// The power events the service sends to every adapter's NotifyPowerChange.
#pragma once

#include "wbf.h"

// Suspend, power-status change and automatic resume; anything else is refused.
inline bool IsKnownPowerEvent(ULONG event) {
    return event == PBT_APMSUSPEND || event == PBT_APMPOWERSTATUSCHANGE ||
           event == PBT_APMRESUMEAUTOMATIC;
}
