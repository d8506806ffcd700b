/*
 * Builds the fixed data of the demo: account identities, finger signatures, the chip configuration
 * and template slots. Identities and signatures both derive from a rid through Account, so a
 * seeded slot and a later comparison agree byte for byte.
 */
#include "demo_cast.h"

#include <cstring>

#include "finger_signature.h"

namespace wbiohost::demo {

WINBIO_IDENTITY Account(uint32_t rid) {
    static constexpr uint8_t kDomain[24] = {0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
                                            0x15, 0x00, 0x00, 0x00, 0xdc, 0xf4, 0xdc, 0x3b,
                                            0x83, 0x3d, 0x2b, 0x46, 0x82, 0x8b, 0xa6, 0x28};
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0, sizeof(identity));
    identity.Type = WINBIO_ID_TYPE_SID;
    // The 24 bytes of kDomain plus 4 bytes of rid.
    identity.Value.AccountSid.Size = 28;
    std::memcpy(identity.Value.AccountSid.Data, kDomain, sizeof(kDomain));
    for (size_t i = 0; i < 4; ++i) {
        // Lowest byte first: rid 1001 (0x3E9) is stored as E9 03 00 00.
        identity.Value.AccountSid.Data[24 + i] = static_cast<uint8_t>(rid >> (8 * i));
    }
    return identity;
}

uint32_t FingerOf(uint32_t rid, WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    return FingerSignature(Account(rid), subFactor);
}

qorsim::SimConfig DemoChip() {
    qorsim::SimConfig config;
    config.hostUuidFlag = true;
    config.enrollCount = kDemoEnrollCount;
    return config;  // a zero device key: the new device draws its own
}

qorsim::TemplateSlot ChipTemplate(uint32_t rid, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                  const qorsim::HostUuid& host) {
    const WINBIO_IDENTITY account = Account(rid);
    qorsim::TemplateSlot slot;
    slot.inUse = true;
    slot.kind = 0;  // SID
    slot.subFactor = subFactor;
    std::memcpy(slot.identity.data(), account.Value.AccountSid.Data, account.Value.AccountSid.Size);
    slot.hostUuid = host;
    slot.finger = FingerOf(rid, subFactor);
    return slot;
}

bool SameIdentity(const WINBIO_IDENTITY& a, const WINBIO_IDENTITY& b) {
    if (a.Type != b.Type) {
        return false;
    }
    if (a.Type == WINBIO_ID_TYPE_SECURE_ID) {
        return std::memcmp(a.Value.SecureId, b.Value.SecureId, WINBIO_SECURE_ID_SIZE) == 0;
    }
    // The size bound is tested before memcmp, so a size beyond the SID buffer compares unequal
    // without being read. Identities of other types, two null ones included, are not the same.
    return a.Type == WINBIO_ID_TYPE_SID && a.Value.AccountSid.Size == b.Value.AccountSid.Size &&
           a.Value.AccountSid.Size <= SECURITY_MAX_SID_SIZE &&
           std::memcmp(a.Value.AccountSid.Data, b.Value.AccountSid.Data, a.Value.AccountSid.Size) ==
               0;
}

}  // namespace wbiohost::demo
