/*
 * Routes each request code to its answer and holds the chip's state between requests. A capture is
 * recorded by Capture, must then be accepted by AcceptSample, and only after that can
 * identification or the duplicate check find its finger. Commits, deletions and seeding all
 * prepare a full copy of the slots and pass it to StoreSlots, the one place where they are
 * replaced. Status overrides wait in a map until a request of their code takes them.
 */
#include "chip_model.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "capture_answer.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "purposes.h"
#include "standard_answers.h"
#include "template_table.h"

namespace qorsim::detail {
namespace {

ChipAnswer Ok(std::vector<uint8_t> bytes = {}) {
    return {0, std::move(bytes)};
}

}  // namespace

// m_config is a reference, so the config must outlive the model.
ChipModel::ChipModel(const SimConfig& config) : m_config(config), m_slots(config.slotCount) {}

ChipModel::ChipModel(const SimConfig& config, std::vector<TemplateSlot> slots, SlotStore store)
    : m_config(config), m_slots(std::move(slots)), m_store(std::move(store)) {
    // Checks the member because the parameter has already been moved from.
    if (m_slots.size() != config.slotCount) {
        throw std::invalid_argument("ChipModel: " + std::to_string(m_slots.size()) +
                                    " slots for a chip of " + std::to_string(config.slotCount));
    }
}

// The store sees the new slots before the chip does, so an error leaves memory and store agreeing
// on the old ones.
DWORD ChipModel::StoreSlots(std::vector<TemplateSlot> next) {
    // Nothing changes (a free slot deleted again): nothing to write.
    if (next == m_slots) {
        return 0;
    }
    if (m_store) {
        if (const DWORD error = m_store(next)) {
            return error;
        }
    }
    m_slots = std::move(next);
    return 0;
}

// Input is read here without looking at its size: input[0] and the memcpy below rely on the caller
// having checked it against the code.
ChipAnswer ChipModel::Answer(DWORD code, const uint8_t* input, DWORD inputSize) {
    switch (code) {
        case IOCTL_BIOMETRIC_GET_ATTRIBUTES:
            return Ok(AttributesAnswer(m_config));
        case IOCTL_BIOMETRIC_RESET:
            return Ok(ResetAnswer());
        case IOCTL_BIOMETRIC_GET_SENSOR_STATUS:
            return Ok(SensorStatusAnswer());
        case IOCTL_BIOMETRIC_CONNECT_SECURE: {
            WINBIO_SECURE_CONNECTION_PARAMS params;
            // Copied out because the request bytes need not be aligned for the struct.
            std::memcpy(&params, input, sizeof(params));
            const uint32_t size =
                params.Flags == 1 ? kConnectionDataShortSize : kConnectionDataSize;
            return Ok(ConnectionDataAnswer(params, size, m_config.deviceKey));
        }
        case IOCTL_VENDOR_ENROLLBEGINAUTH:
            return BeginEnrollment(true);
        case IOCTL_VENDOR_ENROLLBEGIN:
            return BeginEnrollment(false);
        case IOCTL_VENDOR_ENROLLCOMMITSECURE:
            return Commit(input, true);
        case IOCTL_VENDOR_ENROLLCOMMIT:
            return Commit(input, false);
        case IOCTL_VENDOR_IDENTIFYAUTH:
            return IdentifyAuthenticated(input, inputSize);
        case IOCTL_VENDOR_IDENTIFYFEATURE:
            return Identify();
        case IOCTL_VENDOR_ACCEPTSAMPLE:
            return AcceptSample(input[0]);
        case IOCTL_VENDOR_DELETERECORD:
            return DeleteRecord(input[0]);
        case IOCTL_VENDOR_GETFWTEMPLATE:
            return Ok(EncodeTemplateTable(m_slots, m_config.hostUuidFlag));
        // Three bytes: captures per enrollment, slots, host UUID flag. The default config answers
        // 13, 10, 0.
        case IOCTL_VENDOR_GETENROLLNUM:
            return Ok({m_config.enrollCount, m_config.slotCount,
                       static_cast<uint8_t>(m_config.hostUuidFlag ? 1 : 0)});
        case IOCTL_VENDOR_GETHOSTUUID:
            return Ok({m_config.hostUuid.begin(), m_config.hostUuid.end()});
        case IOCTL_VENDOR_CHECKFORDUPLICATE:
            return CheckForDuplicate(input[0]);
        case IOCTL_VENDOR_ISFULLTEMPLATERECORD:
            // 1 means at least one slot is still free.
            return Ok({static_cast<uint8_t>(FirstFreeSlot(m_slots) ? 1 : kTemplateFullAnswerFull)});
        case IOCTL_VENDOR_NOTIFYSENSORMODE:
            return Ok({m_config.secureConnectionMode});
        case IOCTL_VENDOR_INFORMNSENSORIMAGESIZE:
        case IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE:
            // Notifications: the chip takes note and answers nothing.
            return Ok();
        case IOCTL_VENDOR_GETIDENTIFYTIME:
            return Time(m_config.identifyTimeMs);
        case IOCTL_VENDOR_GETVERIFYTIME:
            return Time(m_config.verifyTimeMs);
        case IOCTL_VENDOR_GETVERSION:
            return Version();
        case IOCTL_VENDOR_DOWNLOADFW:
            return DownloadFirmware(input, inputSize);
        // The capture request ends up here too; it is served through CheckCaptureParameters and
        // Capture instead.
        default:
            return {ERROR_INVALID_FUNCTION, {}};
    }
}

// Call this before Capture, which does not check its parameters.
DWORD ChipModel::CheckCaptureParameters(const WINBIO_CAPTURE_PARAMETERS& params) const {
    if (params.PayloadSize != kCaptureParametersSize || !IsValidPurpose(params.Purpose) ||
        params.Flags != WINBIO_DATA_FLAG_RAW) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto same = [&](const WINBIO_REGISTERED_FORMAT& f) {
        return f.Owner == params.Format.Owner && f.Type == params.Format.Type;
    };
    // ANSI 381 is accepted even when the config does not list it.
    const bool ansi = params.Format.Owner == WINBIO_ANSI_381_FORMAT_OWNER &&
                      params.Format.Type == WINBIO_ANSI_381_FORMAT_TYPE;
    if (!ansi &&
        std::none_of(m_config.supportedFormats.begin(), m_config.supportedFormats.end(), same)) {
        return ERROR_INVALID_PARAMETER;
    }
    return 0;
}

std::vector<uint8_t> ChipModel::Capture(const ScriptedCapture& presented,
                                        const WINBIO_CAPTURE_PARAMETERS& params) {
    m_lastCapture = LastCapture{presented.kind, presented.finger};
    // Without this, an identification after a new capture would still answer for the previous
    // finger. An enrollment in progress is not touched.
    m_acceptedFinger.reset();
    return CaptureAnswer(presented.kind, params);
}

// Replaces whatever the slot held. With ten slots, index 9 is the last valid one and 10 throws.
DWORD ChipModel::SeedTemplate(size_t slot, const TemplateSlot& entry) {
    if (slot >= m_slots.size()) {
        throw std::out_of_range("SeedTemplate: the chip has no slot " + std::to_string(slot));
    }
    std::vector<TemplateSlot> next = m_slots;
    next[slot] = entry;
    return StoreSlots(std::move(next));
}

void ChipModel::OverrideNextStatus(DWORD code, uint8_t status) {
    if (code != IOCTL_VENDOR_ACCEPTSAMPLE && code != IOCTL_VENDOR_IDENTIFYFEATURE &&
        code != IOCTL_VENDOR_IDENTIFYAUTH && code != IOCTL_VENDOR_CHECKFORDUPLICATE) {
        throw std::invalid_argument("OverrideNextStatus: the request has no status byte");
    }
    // One override is kept per code; a second call before it is used replaces the first.
    m_statusOverrides[code] = status;
}

// Erasing the entry makes an override last for a single answer; the next request of that code gets
// the matcher's own verdict.
std::optional<uint8_t> ChipModel::TakeOverride(DWORD code) {
    const auto it = m_statusOverrides.find(code);
    if (it == m_statusOverrides.end()) {
        return std::nullopt;
    }
    const uint8_t status = it->second;
    m_statusOverrides.erase(it);
    return status;
}

}  // namespace qorsim::detail
