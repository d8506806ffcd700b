// Whether the chip still has a free template slot (IOCTL_VENDOR_ISFULLTEMPLATERECORD).
#pragma once

#include "win32.h"

// S_OK when there is room, WINBIO_E_DATABASE_FULL when the chip answers 0, or
// the mapped failure of the request, logged with `requestWord`. The answer is
// logged as "uTemplateFull:%#x" under `function`.
HRESULT CheckTemplateRoom(HANDLE sensor, const char* function, const char* requestWord);
