// Layouts of the driver messages, and bounded accessors for answers whose
// offsets or counts come from the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "wbf.h"

// ---------------------------------------------------------------------------
// Standard requests: answer sizes.
inline constexpr DWORD kAttributesAnswerSize = sizeof(WINBIO_SENSOR_ATTRIBUTES);  // 1580
inline constexpr DWORD kResetAnswerSize = sizeof(WINBIO_BLANK_PAYLOAD);           // 8
inline constexpr DWORD kSensorStatusBufferSize = sizeof(WINBIO_DIAGNOSTICS);      // 20
inline constexpr DWORD kSensorStatusMinimumAnswer = 4;
inline constexpr DWORD kConnectionDataSize = 3359;
inline constexpr DWORD kConnectionDataShortSize = 52;  // offered when the params' Flags is 1

// How many SupportedFormat entries a 1580-byte attributes answer really holds.
inline constexpr DWORD kAttributesFormatRoom = 1;
// The entries of `attributes` that lie inside the answer (at most the room).
DWORD ReadableFormatEntries(const WINBIO_SENSOR_ATTRIBUTES& attributes);

// ---------------------------------------------------------------------------
// Capture: parameters and answer.
inline constexpr DWORD kCaptureParametersSize = sizeof(WINBIO_CAPTURE_PARAMETERS);  // 32
inline constexpr DWORD kCaptureBufferSize = 161;
inline constexpr DWORD kCaptureHeadSize = offsetof(WINBIO_CAPTURE_DATA, CaptureData.Data);  // 20
inline constexpr DWORD kCaptureSampleRoom = kCaptureBufferSize - kCaptureHeadSize;          // 141
// Offset of StandardDataBlock.Offset in the capture buffer (head + field offset).
inline constexpr DWORD kCaptureStandardOffsetField =
    kCaptureHeadSize + offsetof(WINBIO_BIR, StandardDataBlock.Offset);  // 32
// The ANSI 381 header and record in front of the image data.
inline constexpr DWORD kAnsi381PrefixSize =
    sizeof(WINBIO_BDB_ANSI_381_HEADER) + sizeof(WINBIO_BDB_ANSI_381_RECORD);  // 56

inline constexpr uint8_t kCaptureStatusBad = 1;
inline constexpr uint8_t kCaptureStatusNoData = 0xFF;

WINBIO_CAPTURE_PARAMETERS MakeCaptureParameters(WINBIO_BIR_PURPOSE purpose,
                                                WINBIO_REGISTERED_FORMAT format,
                                                const WINBIO_UUID& vendorFormat);

// The capture status byte at 20 + StandardDataBlock.Offset + 56, or nothing when
// that place (or the offset field) lies outside the `size` bytes of `buffer`.
std::optional<uint8_t> ReadCaptureStatus(const uint8_t* buffer, size_t size);
// CaptureData.Size of a capture answer, or nothing when it exceeds the room the
// buffer has after its head (or the buffer has no head).
std::optional<uint32_t> ReadCaptureSampleSize(const uint8_t* buffer, size_t size);

// ---------------------------------------------------------------------------
// Vendor messages.
inline constexpr size_t kIdentityValueSize = 32;
inline constexpr size_t kNonceSize = 32;
inline constexpr size_t kAuthenticationSize = 32;
inline constexpr size_t kHostUuidSize = 16;

#pragma pack(push, 1)
// Answer of IDENTIFYFEATURE and CHECKFORDUPLICATE.
struct MatchAnswer {
    uint8_t Status;
    uint8_t SubFactor;
    uint8_t Identity[kIdentityValueSize];
};
// Answer of IDENTIFYAUTH.
struct IdentifyAuthAnswer {
    uint8_t Status;
    uint8_t SubFactor;
    uint8_t SecureId[kIdentityValueSize];
    uint8_t Authentication[kAuthenticationSize];
};
// Input of ENROLLCOMMIT and ENROLLCOMMITSECURE.
struct CommitMessage {
    uint8_t SubFactor;
    uint8_t Identity[kIdentityValueSize];
};
// Answer of GETENROLLNUM.
struct EnrollNumAnswer {
    uint8_t EnrollCount;
    uint8_t FingerCount;
    uint8_t HostUuidFlag;
};
#pragma pack(pop)
static_assert(sizeof(MatchAnswer) == 34);
static_assert(sizeof(IdentifyAuthAnswer) == 66);
static_assert(sizeof(CommitMessage) == 33);
static_assert(sizeof(EnrollNumAnswer) == 3);

// Status byte of the match answer, IDENTIFYAUTH and ACCEPTSAMPLE.
inline constexpr uint8_t kChipStatusMatched = 0;
inline constexpr uint8_t kChipStatusNoMatch = 11;
inline constexpr uint8_t kChipStatusSkewed = 12;

// Defaults used when the driver does not know GETENROLLNUM.
inline constexpr uint8_t kDefaultEnrollCount = 13;
inline constexpr uint8_t kDefaultFingerCount = 10;

// ISFULLTEMPLATERECORD: preset before the request; 0 back means no free slot.
inline constexpr uint8_t kTemplateFullPreset = 0xFF;
inline constexpr uint8_t kTemplateFullAnswerFull = 0;

// DELETERECORD of every template.
inline constexpr uint8_t kDeleteAllSlots = 0xFF;

// ---------------------------------------------------------------------------
// Firmware template table (answer of GETFWTEMPLATE).
inline constexpr size_t kFwTemplateEntrySize = 35;
inline constexpr size_t kFwTemplateEntrySizeWithHost = 52;
inline constexpr size_t kFwEntryInUseAt = 0;
inline constexpr size_t kFwEntryKindAt = 1;
inline constexpr size_t kFwEntrySubFactorAt = 2;
inline constexpr size_t kFwEntryIdentityAt = 3;
inline constexpr size_t kFwEntryHostUuidAt = 36;
inline constexpr uint8_t kFwEntryInUse = 1;
// Identity kind byte (also the kind byte of a database record).
inline constexpr uint8_t kIdentityKindSid = 0;
inline constexpr uint8_t kIdentityKindSecure = 1;
inline constexpr uint8_t kIdentityKindGuid = 2;

constexpr size_t FwTemplateEntrySize(bool hostUuid) {
    return hostUuid ? kFwTemplateEntrySizeWithHost : kFwTemplateEntrySize;
}
constexpr size_t FwTemplateTableSize(uint32_t fingers, bool hostUuid) {
    return static_cast<size_t>(fingers) * FwTemplateEntrySize(hostUuid);
}

struct FwTemplateEntry {
    bool InUse;
    uint8_t Kind;
    uint8_t SubFactor;
    const uint8_t* Identity;  // 32 bytes
    const uint8_t* HostUuid;  // 16 bytes, or null in the 35-byte form
};

// A read-only view of a template table held in `size` bytes.
class FwTemplateTable {
  public:
    FwTemplateTable(const uint8_t* data, size_t size, bool hostUuid)
        : m_data(data), m_size(size), m_hostUuid(hostUuid) {}
    size_t EntrySize() const { return FwTemplateEntrySize(m_hostUuid); }
    // Whole entries that fit in the buffer.
    size_t Count() const { return m_data ? m_size / EntrySize() : 0; }
    // Entry `index`, or nothing when it does not lie wholly inside the buffer.
    std::optional<FwTemplateEntry> Entry(size_t index) const;

  private:
    const uint8_t* m_data;
    size_t m_size;
    bool m_hostUuid;
};

// True when a template-table entry holds this host's UUID (two 8-byte halves).
bool HostUuidEquals(const uint8_t* entryUuid, const uint8_t* hostUuid);
