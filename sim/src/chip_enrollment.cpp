// Enrollment on the chip: begin (plain or authenticated), sample counting, the
// commit into a free slot, and deletion of templates.
#include <cstring>

#include "authentication.h"
#include "chip_model.h"
#include "foundation/messages.h"
#include "sim/identity_kind.h"
#include "template_table.h"

namespace qorsim::detail {

ChipAnswer ChipModel::BeginEnrollment(bool authenticated) {
    EnrollmentState enrollment;
    enrollment.authenticated = authenticated;
    ChipAnswer answer;
    if (authenticated) {
        enrollment.nonce = RandomNonce();
        answer.bytes.assign(enrollment.nonce.begin(), enrollment.nonce.end());
    }
    // A new begin replaces whatever enrollment was in progress.
    m_enrollment = enrollment;
    return answer;
}

void ChipModel::CountEnrollmentSample(uint32_t finger) {
    if (!m_enrollment) {
        return;
    }
    if (!m_enrollment->finger) {
        m_enrollment->finger = finger;
    }
    ++m_enrollment->samples;
}

ChipAnswer ChipModel::Commit(const uint8_t* input, bool secure) {
    CommitMessage message;
    std::memcpy(&message, input, sizeof(message));
    // Nothing to store: no enrollment, one without an accepted sample, or one of
    // the other kind (a secure commit ends only an authenticated enrollment).
    if (message.SubFactor == WINBIO_SUBTYPE_NO_INFORMATION || !m_enrollment ||
        !m_enrollment->finger || m_enrollment->authenticated != secure) {
        return {ERROR_INVALID_PARAMETER, {}};
    }
    const auto slot = FirstFreeSlot(m_slots);
    if (!slot) {
        return {ERROR_NOT_ENOUGH_MEMORY, {}};
    }
    TemplateSlot stored;
    stored.inUse = true;
    std::memcpy(stored.identity.data(), message.Identity, stored.identity.size());
    stored.kind = secure ? kIdentityKindSecure : PlainCommitKind(stored.identity);
    stored.subFactor = message.SubFactor;
    stored.hostUuid = m_config.hostUuid;
    stored.finger = *m_enrollment->finger;
    std::vector<TemplateSlot> next = m_slots;
    next[*slot] = stored;
    // A store that fails is a flash write that failed: the enrollment stays open.
    if (const DWORD error = StoreSlots(std::move(next))) {
        return {error, {}};
    }
    m_enrollment.reset();
    return {};
}

ChipAnswer ChipModel::DeleteRecord(uint8_t slot) {
    std::vector<TemplateSlot> next(m_slots.size());
    if (slot != kDeleteAllSlots) {
        if (slot >= m_slots.size()) {
            return {ERROR_INVALID_PARAMETER, {}};
        }
        next = m_slots;
        next[slot] = TemplateSlot{};
    }
    return {StoreSlots(std::move(next)), {}};
}

}  // namespace qorsim::detail
