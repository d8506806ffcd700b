// The chip's template slots as IOCTL_VENDOR_GETFWTEMPLATE reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/simulated_sensor.h"

namespace qorsim::detail {

// One entry per slot, 35 bytes, or 52 with the enrolling host's UUID at offset 36.
// A free slot is all zero.
std::vector<uint8_t> EncodeTemplateTable(const std::vector<TemplateSlot>& slots, bool hostUuid);

std::optional<size_t> FirstFreeSlot(const std::vector<TemplateSlot>& slots);

// The first slot in use whose template was made from `finger`.
std::optional<size_t> FindFinger(const std::vector<TemplateSlot>& slots, uint32_t finger);

}  // namespace qorsim::detail
