/*
 * Builds the bytes that answer a control request from its code and output length alone, so equal
 * requests get equal answers. TypicalAnswer picks the case: attributes, sensor status and captures
 * have a size of their own, while matches and the default case fill the caller's buffer. Capture
 * puts a head in front of the bytes of WellFormedSample, and Match serves both the identify and
 * the duplicate requests, which differ in the status byte.
 */
#include "typical_answers.h"

#include <cstring>

#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"

namespace {

constexpr uint8_t kUsableCapture = 0x20;
constexpr uint8_t kMatched = 0;
constexpr uint8_t kNotDuplicate = 11;
constexpr uint8_t kEnrollCount = 3;
constexpr uint8_t kFingers = 10;

// Copies bytes, so `at` needs no alignment. The vector is not grown: it must already hold at +
// sizeof(T) bytes. Callers name T, so the type of a constant does not decide how many bytes are
// written.
template <typename T>
void Put(std::vector<uint8_t>& out, size_t at, T value) {
    std::memcpy(out.data() + at, &value, sizeof(value));
}

std::vector<uint8_t> Attributes() {
    std::vector<uint8_t> answer(sizeof(WINBIO_SENSOR_ATTRIBUTES));
    auto* attributes = reinterpret_cast<WINBIO_SENSOR_ATTRIBUTES*>(answer.data());
    // The payload ends with the structure, as the single format entry lies inside it.
    attributes->PayloadSize = sizeof(WINBIO_SENSOR_ATTRIBUTES);
    attributes->SupportedFormatEntries = 1;
    attributes->SupportedFormat[0] = {WINBIO_ANSI_381_FORMAT_OWNER, WINBIO_ANSI_381_FORMAT_TYPE};
    return answer;
}

std::vector<uint8_t> Capture() {
    const std::vector<uint8_t> sample = WellFormedSample(kUsableCapture);
    std::vector<uint8_t> answer(kCaptureHeadSize, 0);
    // The total at offset 0 includes the head, while the length at offset 16 counts the sample
    // alone: kCaptureHeadSize + 137 against 137.
    Put<uint32_t>(answer, 0, static_cast<uint32_t>(kCaptureHeadSize + sample.size()));
    Put<uint32_t>(answer, 8, WINBIO_SENSOR_ACCEPT);
    Put<uint32_t>(answer, 16, static_cast<uint32_t>(sample.size()));
    answer.insert(answer.end(), sample.begin(), sample.end());
    return answer;
}

// A match of the first template: status, sub-factor 2, a 28-byte SID.
std::vector<uint8_t> Match(size_t size, uint8_t status) {
    std::vector<uint8_t> answer(size, 0);
    answer[0] = status;
    answer[1] = 2;
    // Writes 1, 2, 3 and so on as the SID bytes, stopping where the buffer ends: a size of 20
    // leaves room for 18 of the 28.
    for (size_t i = 0; i < 28 && 2 + i < size; ++i) {
        answer[2 + i] = static_cast<uint8_t>(i + 1);
    }
    return answer;
}

}  // namespace

std::vector<uint8_t> WellFormedSample(uint8_t captureStatus) {
    constexpr size_t kHeaderAt = sizeof(WINBIO_BIR);                       // 32
    constexpr size_t kStandardAt = kHeaderAt + sizeof(WINBIO_BIR_HEADER);  // 80
    constexpr size_t kImageAt = kStandardAt + sizeof(WINBIO_BDB_ANSI_381_HEADER) +
                                sizeof(WINBIO_BDB_ANSI_381_RECORD);  // 136
    // One byte of image is enough to carry the capture status, so the sample has 136 + 1 bytes,
    // the rest zero until set below.
    std::vector<uint8_t> sample(kImageAt + 1, 0);
    // Size and offset pairs for the first two blocks of the WINBIO_BIR: the header (48 bytes at
    // 32) and the standard data (137 - 80 = 57 bytes at 80). The blocks after them stay zero,
    // meaning absent.
    const uint32_t blocks[] = {sizeof(WINBIO_BIR_HEADER), kHeaderAt,
                               static_cast<uint32_t>(sample.size() - kStandardAt), kStandardAt};
    std::memcpy(sample.data(), blocks, sizeof(blocks));
    auto* header = reinterpret_cast<WINBIO_BIR_HEADER*>(sample.data() + kHeaderAt);
    header->HeaderVersion = 0x11;
    header->DataFlags = WINBIO_DATA_FLAG_RAW;
    header->Type = WINBIO_TYPE_FINGERPRINT;
    header->BiometricDataFormat = {WINBIO_ANSI_381_FORMAT_OWNER, WINBIO_ANSI_381_FORMAT_TYPE};
    auto* ansi = reinterpret_cast<WINBIO_BDB_ANSI_381_HEADER*>(sample.data() + kStandardAt);
    // Counts from the ANSI header to the end of the image, 57 bytes, and must agree with the
    // standard block's size above.
    ansi->RecordLength = sample.size() - kStandardAt;
    ansi->ElementCount = 1;
    ansi->PixelDepth = 8;
    ansi->ImageCompressionAlg = 0;
    sample[kImageAt] = captureStatus;
    return sample;
}

DriverAnswer TypicalAnswer(const WINPLAT_IO_REQUEST& request) {
    DriverAnswer answer;
    const size_t room = request.OutputBufferLength;
    switch (request.IoControlCode) {
        case IOCTL_BIOMETRIC_GET_ATTRIBUTES:
            answer.bytes = Attributes();
            break;
        case IOCTL_BIOMETRIC_GET_SENSOR_STATUS:
            answer.bytes.assign(kSensorStatusBufferSize, 0);
            // The buffer's own size comes first and the status at offset 8; bytes 4 to 7 stay
            // zero.
            Put<uint32_t>(answer.bytes, 0, kSensorStatusBufferSize);
            Put<uint32_t>(answer.bytes, 8, WINBIO_SENSOR_READY);
            break;
        case IOCTL_BIOMETRIC_CAPTURE_DATA:
            answer.bytes = Capture();
            break;
        case IOCTL_VENDOR_GETENROLLNUM:
            answer.bytes = {kEnrollCount, kFingers, 0};
            break;
        case IOCTL_VENDOR_ACCEPTSAMPLE:
        case IOCTL_VENDOR_NOTIFYSENSORMODE:
            answer.bytes = {0};
            break;
        case IOCTL_VENDOR_ISFULLTEMPLATERECORD:
            answer.bytes = {1};  // room for another template
            break;
        case IOCTL_VENDOR_IDENTIFYFEATURE:
        case IOCTL_VENDOR_IDENTIFYAUTH:
            answer.bytes = Match(room, kMatched);
            break;
        case IOCTL_VENDOR_CHECKFORDUPLICATE:
            // Keeps the layout of a match, identity bytes included; the status alone says that
            // there is no duplicate.
            answer.bytes = Match(room, kNotDuplicate);
            break;
        case IOCTL_VENDOR_ENROLLBEGINAUTH:
        case IOCTL_VENDOR_GETHOSTUUID:
            answer.bytes.assign(room, 0x5A);
            break;
        default:
            // Everything else succeeds with its whole buffer: zeros (an empty
            // template table, the forwarded requests' answers).
            answer.bytes.assign(room, 0);
            break;
    }
    return answer;
}
