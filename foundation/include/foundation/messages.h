// Kept for code built against the raw foundation include path; the header
// lives with the driver contract (target qordrivercontract).
#pragma once

#include "../../contract/include/foundation/messages.h"
