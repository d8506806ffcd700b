/*
 * Lays out one sensor capture as raw bytes for the engine tests. The constructor zeroes a single
 * buffer, writes the sample size and the two block descriptors, then fills a block only when it
 * fits inside the sample, so a shape can describe misplaced blocks too. Bir() points into that
 * same buffer and is valid only while the CaptureSample lives.
 */
#include "sample_builder.h"

#include <cstring>

namespace enginetest {

namespace {

template <typename T>
void WriteAt(uint8_t* base, size_t offset, T value) {
    // Copied bytewise because the target may be unaligned for T: the BIR starts 20 bytes in and
    // the shape's offsets are arbitrary.
    std::memcpy(base + offset, &value, sizeof(T));
}

}  // namespace

CaptureSample::CaptureSample(const SampleShape& shape) : m_buffer(kHead + kSampleSize + 64, 0) {
    uint8_t* bir = m_buffer.data() + kHead;
    WriteAt<uint32_t>(m_buffer.data(), offsetof(WINBIO_CAPTURE_DATA, CaptureData.Size),
                      kSampleSize);
    WriteAt<uint32_t>(bir, offsetof(WINBIO_BIR, HeaderBlock.Size), sizeof(WINBIO_BIR_HEADER));
    WriteAt<uint32_t>(bir, offsetof(WINBIO_BIR, HeaderBlock.Offset), shape.headerOffset);
    WriteAt<uint32_t>(bir, offsetof(WINBIO_BIR, StandardDataBlock.Size), 57);
    WriteAt<uint32_t>(bir, offsetof(WINBIO_BIR, StandardDataBlock.Offset),
                      shape.standardDataOffset);

    // Blocks placed outside the buffer are left unwritten: the engine must not read them.
    if (uint64_t{shape.headerOffset} + sizeof(WINBIO_BIR_HEADER) <= kSampleSize) {
        uint8_t* header = bir + shape.headerOffset;
        WriteAt<uint8_t>(header, offsetof(WINBIO_BIR_HEADER, HeaderVersion),
                         WINBIO_BIR_HEADER_VERSION);
        WriteAt<uint8_t>(header, offsetof(WINBIO_BIR_HEADER, DataFlags), shape.dataFlags);
        WriteAt<uint32_t>(header, offsetof(WINBIO_BIR_HEADER, Type), WINBIO_TYPE_FINGERPRINT);
        WriteAt<uint16_t>(header, offsetof(WINBIO_BIR_HEADER, BiometricDataFormat.Owner),
                          shape.formatOwner);
        WriteAt<uint16_t>(header, offsetof(WINBIO_BIR_HEADER, BiometricDataFormat.Type),
                          shape.formatType);
    }
    // The default offset just fits: 80 + 57 = 137.
    if (uint64_t{shape.standardDataOffset} + 57 <= kSampleSize) {
        uint8_t* data = bir + shape.standardDataOffset;
        WriteAt<uint8_t>(data, offsetof(WINBIO_BDB_ANSI_381_HEADER, PixelDepth), shape.pixelDepth);
        WriteAt<uint8_t>(data, offsetof(WINBIO_BDB_ANSI_381_HEADER, ImageCompressionAlg),
                         shape.compression);
        WriteAt<uint8_t>(data, 56, shape.captureStatus);
    }
}

}  // namespace enginetest
