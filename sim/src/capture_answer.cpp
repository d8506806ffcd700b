/*
 * Builds the complete answer to a capture request in one zeroed buffer. CaptureAnswer writes the
 * outer capture data first, then the BIR's block table, its header and the ANSI 381 blocks, each
 * at a fixed offset, and last the status byte. The kind of presentation decides the sensor status,
 * reject detail, quality and status byte, while purpose and format are echoed from the request.
 * Nothing is kept between calls.
 */
#include "capture_answer.h"

#include <chrono>
#include <cstring>

#include "foundation/messages.h"

namespace qorsim::detail {
namespace {

// "FIR\0" and "010\0" as the ANSI 381 record header spells them.
constexpr ULONG kAnsi381FormatIdentifier = 0x00524946;
// Little-endian storage puts the low byte first, so memory holds 30 31 30 00.
constexpr ULONG kAnsi381Version = 0x00303130;
constexpr WINBIO_REGISTERED_FORMAT kProductId = {WINBIO_ANSI_381_FORMAT_OWNER, 0x0001};
constexpr USHORT kResolutionPpi = 500;
constexpr UCHAR kScaleUnitsPpi = 1;
constexpr USHORT kAcquisitionLevel = 31;

// 100-ns intervals since 1601-01-01, as Windows dates a BIR.
LONGLONG FileTimeNow() {
    // One microsecond is ten 100-ns units, so one second after 1970 gives this constant plus
    // 10,000,000.
    constexpr LONGLONG kUnixEpochAsFileTime = 116444736000000000LL;
    const auto sinceUnix = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochAsFileTime +
           std::chrono::duration_cast<std::chrono::microseconds>(sinceUnix).count() * 10;
}

UCHAR Quality(CaptureKind kind) {
    switch (kind) {
        case CaptureKind::Good:
            return 80;
        case CaptureKind::Bad:
            return 10;
        case CaptureKind::NoData:
            break;
    }
    return 0;
}

// Copies through memcpy because offsets need not suit T's alignment. There is no bounds check:
// offset + sizeof(T) must stay within out.
template <typename T>
void Put(std::vector<uint8_t>& out, size_t offset, const T& value) {
    std::memcpy(out.data() + offset, &value, sizeof(T));
}

}  // namespace

// NoData is also the result for a value outside the enum.
uint8_t CaptureStatus(CaptureKind kind) {
    switch (kind) {
        case CaptureKind::Good:
            return 0;
        case CaptureKind::Bad:
            return kCaptureStatusBad;
        case CaptureKind::NoData:
            break;
    }
    return kCaptureStatusNoData;
}

std::vector<uint8_t> CaptureAnswer(CaptureKind kind, const WINBIO_CAPTURE_PARAMETERS& params) {
    std::vector<uint8_t> out(kCaptureAnswerSize, 0);
    const size_t bir = offsetof(WINBIO_CAPTURE_DATA, CaptureData.Data);

    WINBIO_CAPTURE_DATA head;
    std::memset(&head, 0, sizeof(head));
    head.PayloadSize = kCaptureAnswerSize;
    // The request succeeds for every kind; a bad presentation shows only in the fields below and
    // in the sample.
    head.WinBioHresult = S_OK;
    head.SensorStatus = kind == CaptureKind::Good ? WINBIO_SENSOR_ACCEPT : WINBIO_SENSOR_REJECT;
    head.RejectDetail = kind == CaptureKind::Bad ? WINBIO_FP_POOR_QUALITY : 0;
    head.CaptureData.Size = kSampleSize;
    // Copies just the 20 bytes before the sample (157 - 137), leaving out the struct's own Data
    // member.
    std::memcpy(out.data(), &head, bir);

    WINBIO_BIR blocks{};
    // Block offsets count from the BIR, not from the answer: 32 and 80 here are bytes 52 and 100
    // of out.
    blocks.HeaderBlock = {sizeof(WINBIO_BIR_HEADER), kBirHeaderOffset};
    blocks.StandardDataBlock = {kStandardBlockSize, kBirStandardOffset};
    Put(out, bir, blocks);

    WINBIO_BIR_HEADER header;
    std::memset(&header, 0, sizeof(header));
    header.HeaderVersion = WINBIO_BIR_HEADER_VERSION;
    header.DataFlags = WINBIO_DATA_FLAG_RAW;
    header.Type = WINBIO_TYPE_FINGERPRINT;
    header.Subtype = WINBIO_SUBTYPE_NO_INFORMATION;
    header.Purpose = params.Purpose;
    // A missing capture is -1 here but 0 in the record's ImageQuality below.
    header.DataQuality = static_cast<CHAR>(kind == CaptureKind::NoData ? -1 : Quality(kind));
    header.CreationDate.QuadPart = FileTimeNow();
    header.BiometricDataFormat = params.Format;
    header.ProductId = kProductId;
    Put(out, bir + kBirHeaderOffset, header);

    WINBIO_BDB_ANSI_381_HEADER ansi;
    std::memset(&ansi, 0, sizeof(ansi));
    ansi.RecordLength = kStandardBlockSize;
    ansi.FormatIdentifier = kAnsi381FormatIdentifier;
    ansi.VersionNumber = kAnsi381Version;
    ansi.ProductId = kProductId;
    ansi.ImageAcquisitionLevel = kAcquisitionLevel;
    ansi.HorizontalScanResolution = kResolutionPpi;
    ansi.VerticalScanResolution = kResolutionPpi;
    ansi.HorizontalImageResolution = kResolutionPpi;
    ansi.VerticalImageResolution = kResolutionPpi;
    ansi.ElementCount = 1;
    ansi.ScaleUnits = kScaleUnitsPpi;
    ansi.PixelDepth = 8;
    ansi.ImageCompressionAlg = 0;
    Put(out, bir + kBirStandardOffset, ansi);

    WINBIO_BDB_ANSI_381_RECORD record{};
    record.BlockLength = sizeof(WINBIO_BDB_ANSI_381_RECORD) + kImageSize;
    record.HorizontalLineLength = 1;
    record.VerticalLineLength = 1;
    record.CountOfViews = 1;
    record.ViewNumber = 1;
    record.ImageQuality = Quality(kind);
    Put(out, bir + kBirStandardOffset + sizeof(WINBIO_BDB_ANSI_381_HEADER), record);

    out[bir + kBirStandardOffset + kAnsi381PrefixSize] = CaptureStatus(kind);
    return out;
}

}  // namespace qorsim::detail
