// The chip's matcher: sample acceptance, identification (plain and
// authenticated) and the duplicate check, all on the last accepted capture.
#include <cstring>

#include "authentication.h"
#include "chip_model.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "purposes.h"
#include "template_table.h"

namespace qorsim::detail {
namespace {

// The verdicts for an unusable or missing capture and for a finger that does not
// belong to the enrollment in progress.
constexpr uint8_t kStatusPoorQuality = WINBIO_FP_POOR_QUALITY;
constexpr uint8_t kStatusMergeFailure = WINBIO_FP_MERGE_FAILURE;

// Any status outside this set, 0 included, lets a good capture be accepted.
bool IsRejection(uint8_t status) {
    return (status >= 1 && status <= 10) || status == kChipStatusSkewed;
}

template <typename T>
std::vector<uint8_t> Bytes(const T& value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

}  // namespace

// Judges the last capture, lets a forced status replace that verdict, then decides from the final
// status whether later matching may use the finger.
ChipAnswer ChipModel::AcceptSample(uint8_t purpose) {
    if (!IsValidPurpose(purpose)) {
        return {ERROR_INVALID_PARAMETER, {}};
    }
    const bool good = m_lastCapture && m_lastCapture->kind == CaptureKind::Good;
    uint8_t status = good ? kChipStatusMatched : kStatusPoorQuality;
    // An enroll purpose without an open enrollment still accepts the sample but counts nothing.
    const bool enrolling = IsEnrollPurpose(purpose) && m_enrollment;
    // The first counted sample fixes the enrollment's finger: after finger 5, a good capture of
    // finger 6 is a merge failure and the count stays put, unless a forced status says otherwise.
    if (good && enrolling && m_enrollment->finger &&
        *m_enrollment->finger != m_lastCapture->finger) {
        status = kStatusMergeFailure;
    }
    if (const auto forced = TakeOverride(IOCTL_VENDOR_ACCEPTSAMPLE)) {
        status = *forced;
    }

    // A forced status can reject a good capture but cannot make a bad or missing one acceptable.
    if (good && !IsRejection(status)) {
        m_acceptedFinger = m_lastCapture->finger;
        if (enrolling) {
            CountEnrollmentSample(m_lastCapture->finger);
        }
    } else {
        // Forgetting the finger makes a following identification report poor quality instead of
        // matching an earlier sample.
        m_acceptedFinger.reset();
    }
    return {0, {status}};
}

// The returned pointer refers into m_slots, so callers copy what they need before the slots can
// change.
ChipModel::MatchOutcome ChipModel::MatchAcceptedCapture(DWORD code) {
    std::optional<size_t> slot;
    uint8_t status = kStatusPoorQuality;
    if (m_acceptedFinger) {
        slot = FindFinger(m_slots, *m_acceptedFinger);
        status = slot ? kChipStatusMatched : kChipStatusNoMatch;
    }
    // Taken even when no capture was accepted, so the override is used up by this request either
    // way.
    if (const auto forced = TakeOverride(code)) {
        status = *forced;
    }
    // A status forced to matched has no template when none was found; the answer then carries the
    // status with a zero identity.
    const bool matched = status == kChipStatusMatched && slot;
    return {status, matched ? &m_slots[*slot] : nullptr};
}

ChipAnswer ChipModel::MatchAnswerFor(DWORD code) {
    const MatchOutcome outcome = MatchAcceptedCapture(code);
    MatchAnswer answer{};
    answer.Status = outcome.status;
    if (outcome.match != nullptr) {
        answer.SubFactor = outcome.match->subFactor;
        std::memcpy(answer.Identity, outcome.match->identity.data(), kIdentityValueSize);
    }
    return {0, Bytes(answer)};
}

ChipAnswer ChipModel::Identify() {
    return MatchAnswerFor(IOCTL_VENDOR_IDENTIFYFEATURE);
}

// The nonce is the whole request input. The authentication value is computed only on a match and
// otherwise stays zero.
ChipAnswer ChipModel::IdentifyAuthenticated(const uint8_t* nonce, DWORD nonceSize) {
    const MatchOutcome outcome = MatchAcceptedCapture(IOCTL_VENDOR_IDENTIFYAUTH);
    IdentifyAuthAnswer answer{};
    answer.Status = outcome.status;
    if (outcome.match != nullptr) {
        answer.SubFactor = outcome.match->subFactor;
        std::memcpy(answer.SecureId, outcome.match->identity.data(), kIdentityValueSize);
        const auto mac =
            AuthenticationValue(m_config.deviceKey, nonce, nonceSize, outcome.match->identity);
        std::memcpy(answer.Authentication, mac.data(), mac.size());
    }
    return {0, Bytes(answer)};
}

// Needs an open enrollment: 1 fits an authenticated one, 0 a plain one. A refusal returns before
// matching, so a pending override survives it.
ChipAnswer ChipModel::CheckForDuplicate(uint8_t authenticated) {
    // The byte names the kind of the enrollment in progress; the chip checks it.
    if (authenticated > 1 || !m_enrollment || m_enrollment->authenticated != (authenticated == 1)) {
        return {ERROR_INVALID_PARAMETER, {}};
    }
    return MatchAnswerFor(IOCTL_VENDOR_CHECKFORDUPLICATE);
}

}  // namespace qorsim::detail
