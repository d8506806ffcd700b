// What is wrong with a firmware image, as the README gives its format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wbiohost {

// Why the simulated chip refuses `image` ("shorter than its 12-byte header",
// "its payload's CRC-32 is ..., the header says ..."), or nothing for a
// well-formed one.
std::string FirmwareImageFault(const std::vector<uint8_t>& image);

}  // namespace wbiohost
