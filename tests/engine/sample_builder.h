// Builds samples as the sensor adapter hands them to the engine: a WINBIO_BIR
// inside a capture answer, 20 bytes into the buffer (so at no 8-byte alignment).
#pragma once

#include <cstdint>
#include <vector>

#include "wbf.h"

namespace enginetest {

struct SampleShape {
    uint8_t dataFlags = WINBIO_DATA_FLAG_RAW;
    uint16_t formatOwner = WINBIO_ANSI_381_FORMAT_OWNER;
    uint16_t formatType = WINBIO_ANSI_381_FORMAT_TYPE;
    uint8_t pixelDepth = 8;
    uint8_t compression = 0;
    uint32_t headerOffset = 32;        // from the start of the BIR
    uint32_t standardDataOffset = 80;  // from the start of the BIR
    uint8_t captureStatus = 0;
};

class CaptureSample {
  public:
    explicit CaptureSample(const SampleShape& shape = {});
    PWINBIO_BIR Bir() { return reinterpret_cast<PWINBIO_BIR>(m_buffer.data() + kHead); }
    SIZE_T Size() const { return kSampleSize; }

    static constexpr size_t kHead = 20;         // head of WINBIO_CAPTURE_DATA
    static constexpr size_t kSampleSize = 137;  // BIR 32 + header 48 + ANSI 381 56 + status

  private:
    std::vector<uint8_t> m_buffer;
};

}  // namespace enginetest
