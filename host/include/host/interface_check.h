// The service's check of an adapter's interface table, before any slot is called.
#pragma once

#include "host/adapter_kind.h"
#include "host/load_error.h"

namespace qorhost {

// Checks, in this order, the version, the type, the size and that no operation
// slot is null. `table` points at a table of `kind` as the export handed it out;
// it is read only as far as its Size allows. On failure the message describes the
// fault (for example "interface version 5.0, expected 6.0", "slot 12
// (PushDataToEngine) is empty") without naming the library.
LoadError CheckInterfaceTable(AdapterKind kind, const void* table);

}  // namespace qorhost
