// The requests that privileged clients pass through the control units: the
// chip's version, its timings and the firmware download.
#include <algorithm>
#include <cstring>

#include "chip_model.h"
#include "sim/firmware_image.h"

namespace qorsim::detail {

ChipAnswer ChipModel::Version() const {
    // 32 bytes, zero padded, always ending in at least one zero.
    std::vector<uint8_t> text(32, 0);
    const size_t length = std::min(m_config.version.size(), text.size() - 1);
    std::memcpy(text.data(), m_config.version.data(), length);
    return {0, std::move(text)};
}

ChipAnswer ChipModel::Time(uint32_t milliseconds) const {
    std::vector<uint8_t> value(4);
    for (size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<uint8_t>(milliseconds >> (8 * i));
    }
    return {0, std::move(value)};
}

ChipAnswer ChipModel::DownloadFirmware(const uint8_t* image, DWORD size) const {
    // The chip checks the image; flashing it changes nothing the host can see.
    return {CheckFirmwareImage(image, size), {}};
}

}  // namespace qorsim::detail
