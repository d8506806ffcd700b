// The operation slots of each interface table, by name and offset.
#pragma once

#include <cstddef>
#include <span>

#include "host/adapter_kind.h"

namespace qorhost::detail {

struct SlotName {
    const char* name;
    size_t offset;
};

std::span<const SlotName> SlotsOf(AdapterKind kind);

}  // namespace qorhost::detail
