#include "engine_fixture.h"

#include <algorithm>
#include <cstring>

namespace enginetest {

// Bytes past count stay zero, and a count above the field size is cut off. Values wrap at 256:
// starting from 0xFE they run 0xFE, 0xFF, 0x00.
IdentityField Counting(uint8_t first, size_t count) {
    IdentityField field = {};
    for (size_t i = 0; i < count && i < field.size(); ++i) {
        field[i] = static_cast<uint8_t>(first + i);
    }
    return field;
}

WINBIO_IDENTITY SidIdentity(ULONG size, uint8_t first) {
    WINBIO_IDENTITY identity;
    // Clears the whole union and the padding too, because tests compare identities with memcmp.
    std::memset(&identity, 0, sizeof(identity));
    identity.Type = WINBIO_ID_TYPE_SID;
    // The size is stored as given, while the loop below stops at the array's end, so even an
    // oversized SID can be built without an overrun.
    identity.Value.AccountSid.Size = size;
    for (size_t i = 0; i < size && i < SECURITY_MAX_SID_SIZE; ++i) {
        identity.Value.AccountSid.Data[i] = static_cast<uint8_t>(first + i);
    }
    return identity;
}

WINBIO_IDENTITY AccountSid(ULONG size, uint8_t first) {
    WINBIO_IDENTITY identity = SidIdentity(size, first);
    identity.Value.AccountSid.Data[0] = 1;
    // For 28 bytes this gives (28 - 8) / 4 = 5. Sizes below 8 give 0, because the unsigned
    // subtraction would wrap.
    identity.Value.AccountSid.Data[1] = static_cast<uint8_t>(size >= 8 ? (size - 8) / 4 : 0);
    return identity;
}

IdentityField AccountSidField(ULONG size, uint8_t first) {
    const WINBIO_IDENTITY identity = AccountSid(size, first);
    IdentityField field{};
    // A SID can be longer than the field, so only the part that fits is copied; a shorter one
    // leaves zeros behind it.
    std::memcpy(field.data(), identity.Value.AccountSid.Data, std::min<size_t>(size, field.size()));
    return field;
}

WINBIO_IDENTITY SecureIdentity(uint8_t first) {
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0, sizeof(identity));
    identity.Type = WINBIO_ID_TYPE_SECURE_ID;
    const IdentityField value = Counting(first);
    std::memcpy(identity.Value.SecureId, value.data(), value.size());
    return identity;
}

WINBIO_IDENTITY GuidIdentity(const GUID& guid) {
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0, sizeof(identity));
    identity.Type = WINBIO_ID_TYPE_GUID;
    identity.Value.TemplateGuid = guid;
    return identity;
}

WINBIO_IDENTITY WildcardIdentity() {
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0, sizeof(identity));
    identity.Type = WINBIO_ID_TYPE_WILDCARD;
    identity.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
    return identity;
}

Bytes MatchAnswerBytes(uint8_t status, uint8_t subFactor, const IdentityField& identity) {
    Bytes bytes = {status, subFactor};
    bytes.insert(bytes.end(), identity.begin(), identity.end());
    return bytes;
}

Bytes AuthAnswerBytes(uint8_t status, uint8_t subFactor, const IdentityField& secureId,
                      const IdentityField& authentication) {
    Bytes bytes = MatchAnswerBytes(status, subFactor, secureId);
    bytes.insert(bytes.end(), authentication.begin(), authentication.end());
    return bytes;
}

Bytes TemplateEntry(bool hostForm, bool inUse, uint8_t subFactor, const IdentityField& identity,
                    const std::array<uint8_t, kHostUuidSize>& host) {
    Bytes entry(FwTemplateEntrySize(hostForm), 0);
    // The remaining fields are filled even for an entry that is not in use, so only this flag
    // tells the two apart.
    entry[kFwEntryInUseAt] = inUse ? kFwEntryInUse : 0;
    entry[kFwEntryKindAt] = kIdentityKindSid;
    entry[kFwEntrySubFactorAt] = subFactor;
    std::memcpy(entry.data() + kFwEntryIdentityAt, identity.data(), identity.size());
    // Only the host form has room for the UUID. In the short form the copy would run past the end,
    // so host is ignored.
    if (hostForm) {
        std::memcpy(entry.data() + kFwEntryHostUuidAt, host.data(), host.size());
    }
    return entry;
}

Bytes EmptyTable(size_t fingers, bool hostForm) {
    // The parentheses select the constructor that takes a count and a value; braces would ask for
    // a list of bytes.
    return Bytes(FwTemplateTableSize(static_cast<uint32_t>(fingers), hostForm), 0);
}

EngineFixture::EngineFixture() {
    PWINBIO_ENGINE_INTERFACE table = nullptr;
    WbioQueryEngineInterface(&table);
    engine = table;
    pipeline.SensorHandle = driver.Handle();
    pipeline.EngineHandle = INVALID_HANDLE_VALUE;
    pipeline.StorageHandle = INVALID_HANDLE_VALUE;
    pipeline.EngineInterface = engine;
    storage.Install(&pipeline);

    // Only Attach opens a log file, and Detach closes it; a unit on a
    // pipeline of its own, attached for the whole test, gives this test's
    // slots a file even where the test itself never attaches.
    scratch = pipeline;
    scratchAttached = SUCCEEDED(engine->Attach(&scratch));
    driver.ClearRequests();
    log.Mark();
}

EngineFixture::~EngineFixture() {
    if (pipeline.EngineContext != nullptr) {
        engine->Detach(&pipeline);
    }
    if (scratchAttached) {
        engine->Detach(&scratch);
    }
}

HRESULT EngineFixture::Attach() {
    return engine->Attach(&pipeline);
}

void EngineFixture::AnswerEnrollNum(uint8_t enrollCount, uint8_t fingers, uint8_t hostFlag) {
    driver.Succeed(IOCTL_VENDOR_GETENROLLNUM, {enrollCount, fingers, hostFlag});
}

// These are standing answers. A test overrides one for a single request with AnswerOnce or
// FailOnce, after which the answer given here applies again.
void EngineFixture::ScriptHealthyChip() {
    // A first byte of 1 means that there is room; 0 makes the create slots return
    // WINBIO_E_DATABASE_FULL.
    driver.Succeed(IOCTL_VENDOR_ISFULLTEMPLATERECORD, {1});
    driver.Succeed(IOCTL_VENDOR_ENROLLBEGIN);
    const IdentityField nonce = Counting(0xA0);
    driver.Succeed(IOCTL_VENDOR_ENROLLBEGINAUTH, Bytes(nonce.begin(), nonce.end()));
    driver.Succeed(IOCTL_VENDOR_CHECKFORDUPLICATE,
                   MatchAnswerBytes(kChipStatusNoMatch, 0, IdentityField{}));
    driver.Succeed(IOCTL_VENDOR_GETFWTEMPLATE, EmptyTable(kDefaultFingerCount, false));
    driver.Succeed(IOCTL_VENDOR_ENROLLCOMMIT);
    driver.Succeed(IOCTL_VENDOR_ENROLLCOMMITSECURE);
    driver.Succeed(IOCTL_VENDOR_DELETERECORD);
}

}  // namespace enginetest
