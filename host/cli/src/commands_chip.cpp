// chip list, chip clear, chip seed: the simulated chip's template table, read
// and changed as a maintenance tool does, without the adapters.
#include <cstring>

#include "command_support.h"
#include "confirmation.h"
#include "commands.h"
#include "finger_signature.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "host/unique_handle.h"
#include "identity_parse.h"
#include "identity_text.h"
#include "chip_slot_text.h"

namespace wbiohost {

namespace {

// The device of the state folder, which `claimed` keeps locked.
std::unique_ptr<qorsim::SimulatedSensor> Device(const CommandOptions& options, Reporter& reporter,
                                                ClaimedState* claimed) {
    // The claim comes first and OpenDevice runs only once it has succeeded, because the device is
    // found through claimed->paths. Either failure leaves sensor null and its reason in error, so
    // both are reported once below and callers need only test for null, without reporting again.
    std::string error;
    std::unique_ptr<qorsim::SimulatedSensor> sensor;
    if (ClaimState(options, reporter, claimed, &error)) {
        sensor = OpenDevice(claimed->paths, reporter, &error);
    }
    if (!sensor) {
        reporter.Error(error);
    }
    return sensor;
}

}  // namespace

int RunChipList(const CommandOptions& options, Reporter& reporter) {
    // Declared before the sensor and so destroyed after it: the claim on the state folder outlasts
    // the device on every return path. Swapping the two declarations would give the folder up
    // while the device still exists.
    ClaimedState claimed;
    std::unique_ptr<qorsim::SimulatedSensor> sensor = Device(options, reporter, &claimed);
    if (!sensor) {
        return kExitError;
    }
    const qorsim::SimConfig& config = sensor->Config();
    reporter.Note("Chip template table (" + std::to_string(config.slotCount) + " slots" +
                  (config.hostUuidFlag ? ", entries carry the enrolling host; this host is " +
                                             UuidText(config.hostUuid)
                                       : ", entries carry no host: every template counts as "
                                         "this host's") +
                  ")");
    const std::vector<qorsim::TemplateSlot> slots = sensor->Templates();
    for (size_t n = 0; n < slots.size(); ++n) {
        const qorsim::TemplateSlot& slot = slots[n];
        Fields fields = {{"slot", n}, {"in use", slot.inUse}};
        // A free slot is reported with its number and in-use flag only; whatever else the slot
        // holds is not shown.
        if (!slot.inUse) {
            reporter.Item("chip slot", "slot " + std::to_string(n) + ": free", fields);
            continue;
        }
        // Without the host flag the slot's UUID is not consulted at all, so every used slot counts
        // as this host's. With it, the 'another host' text below appears exactly when the two
        // UUIDs differ.
        const bool thisHost = !config.hostUuidFlag || slot.hostUuid == config.hostUuid;
        fields["identity"] = Shown(ChipIdentityText(slot), ChipIdentityObject(slot));
        fields["finger"] = slot.subFactor;
        fields["host"] = config.hostUuidFlag ? UuidText(slot.hostUuid) : "";
        fields["this host"] = thisHost;
        fields["finger signature"] = slot.finger;
        reporter.Item(
            "chip slot",
            "slot " + std::to_string(n) + ": " + ChipIdentityText(slot) + ", " +
                FingerName(slot.subFactor) + " (" + std::to_string(slot.subFactor) + "), " +
                (thisHost ? std::string("this host") : "another host " + UuidText(slot.hostUuid)),
            fields);
    }
    return kExitSuccess;
}

int RunChipClear(const CommandOptions& options, Reporter& reporter) {
    if (const std::optional<int> status = Unconfirmed(
            options, reporter, "chip clear", "every template on the chip, of every host")) {
        return *status;
    }
    ClaimedState claimed;
    std::unique_ptr<qorsim::SimulatedSensor> sensor = Device(options, reporter, &claimed);
    if (!sensor) {
        return kExitError;
    }
    size_t before = 0;
    for (const qorsim::TemplateSlot& slot : sensor->Templates()) {
        before += slot.inUse ? 1 : 0;
    }
    // The driver's delete-all request, straight on a device handle.
    qorhost::UniqueHandle device(sensor->Open());
    uint8_t all = kDeleteAllSlots;
    DWORD returned = 0;
    const BOOL done = DeviceIoControl(device.Get(), IOCTL_VENDOR_DELETERECORD, &all, 1, nullptr, 0,
                                      &returned, nullptr);
    const DWORD error = done ? 0 : GetLastError();
    device.Reset();
    const HRESULT result = done ? S_OK : HRESULT_FROM_WIN32(error);
    reporter.Result("chip clear", "IOCTL_VENDOR_DELETERECORD (every slot)", result,
                    {{"templates deleted", done ? before : 0},
                     {"hosts", "every host's, this one's and others'"},
                     {"database", "records without a template are cleared at the next open"}});
    return done ? kExitSuccess : kExitError;
}

// Writes one template straight into the first free slot, with no enrollment. User, finger and
// signature are settled before the state folder is claimed, so bad options end the command before
// the device is opened.
int RunChipSeed(const CommandOptions& options, Reporter& reporter) {
    WINBIO_IDENTITY user;
    if (!UserOf(options, reporter, &user)) {
        return kExitError;
    }
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    if (!FingerOf(options, reporter, &subFactor)) {
        return kExitError;
    }
    uint32_t signature = 0;
    if (!PresentedFinger(options, reporter, &user, subFactor, &signature)) {
        return kExitError;
    }
    ClaimedState claimed;
    std::unique_ptr<qorsim::SimulatedSensor> sensor = Device(options, reporter, &claimed);
    if (!sensor) {
        return kExitError;
    }
    qorsim::TemplateSlot entry;
    entry.inUse = true;
    entry.kind = 0;
    entry.subFactor = subFactor;
    // The copy is bounded by both sides: the SID's own length and the room in the slot. A SID
    // longer than the slot's identity array is cut to fit instead of running over it.
    std::memcpy(entry.identity.data(), user.Value.AccountSid.Data,
                std::min<size_t>(user.Value.AccountSid.Size, entry.identity.size()));
    // This host is the default owner and --host-uuid replaces it. Giving another host's UUID makes
    // a template that chip list shows as 'another host' when the chip's host flag is set. A
    // malformed UUID returns here, before anything is written.
    entry.hostUuid = sensor->Config().hostUuid;
    if (!options.hostUuid.empty() && !ParseUuidBytes(options.hostUuid, &entry.hostUuid)) {
        reporter.Error("--host-uuid '" + options.hostUuid + "' is not a UUID");
        return kExitError;
    }
    entry.finger = signature;
    const std::vector<qorsim::TemplateSlot> slots = sensor->Templates();
    // Finds the lowest free slot: with slots 0 and 1 used and 2 free, the loop stops at 2. When
    // every slot is used it stops at slots.size(), which is not a valid slot and has to be caught
    // before SeedTemplate is called.
    size_t free = 0;
    while (free < slots.size() && slots[free].inUse) {
        ++free;
    }
    if (free == slots.size()) {
        reporter.Result("chip seed", "seed", WINBIO_E_DATABASE_FULL, {});
        return kExitError;
    }
    sensor->SeedTemplate(free, entry);
    // The fields come from the resolved identity and the local entry, not from reading the slot
    // back.
    Fields fields = IdentityFields(user, subFactor);
    fields["slot"] = free;
    fields["host"] = UuidText(entry.hostUuid);
    fields["finger signature"] = signature;
    reporter.Result("chip seed", "template written to the chip", S_OK, fields);
    return kExitSuccess;
}

}  // namespace wbiohost
