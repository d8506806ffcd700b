// Bringing the database image and the chip's template table in step.
#pragma once

#include "storage_context.h"

// On the table in m_pFwTemplate and the image in m_Database: deletes from the
// chip this host's templates that no database slot stands for, then clears the
// used database slots that no template of this host stands for. S_OK, or the
// mapped failure of the first chip deletion that fails (the image is then left
// as it was).
HRESULT Reconcile(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, const char* function);
